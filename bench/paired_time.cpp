// Paired wall times of whole commands: every round runs each command once,
// so that a change in the machine's load falls on all of them alike, in an
// order shuffled anew for every round, so that no command always runs
// right after the same other one (whose writes and freed pages it would
// pay for).
//   paired_time [-o OUTPUT] ROUNDS INPUT -- COMMAND ARGS... [-- COMMAND ARGS...]...
// Each command reads INPUT on standard input and writes to /dev/null, or to
// the file OUTPUT, created anew for every run (put it on a tmpfs to leave
// the disk out). Prints
// per command its median time in milliseconds and the median over the
// rounds of its time divided by the first command's time of that round.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds from fork to the end of the child.
double runOnce(std::vector<char*>& argv, const char* input, const char* output) {
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input, O_RDONLY);
        int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
        std::fprintf(stderr, "paired_time: %s failed\n", argv[0]);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t k = v.size();
    return k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* output = "/dev/null";
    if (argc > 2 && std::string(argv[1]) == "-o") {
        output = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 5 || std::string(argv[3]) != "--") {
        std::fprintf(stderr,
                     "usage: paired_time [-o OUTPUT] ROUNDS INPUT -- COMMAND ARGS... [-- COMMAND "
                     "ARGS...]...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const char* input = argv[2];
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--") commands.emplace_back();
        else commands.back().push_back(argv[i]);
    }
    for (auto& c : commands) c.push_back(nullptr);
    for (auto& c : commands) runOnce(c, input, output);  // warm up
    std::vector<std::vector<double>> times(commands.size());
    std::vector<std::vector<double>> ratios(commands.size());
    std::vector<std::size_t> order(commands.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::mt19937 random(20261225);  // a fixed seed: the same orders on every run
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), random);
        std::vector<double> t(commands.size());
        for (std::size_t k : order) t[k] = runOnce(commands[k], input, output);
        for (std::size_t k = 0; k < commands.size(); ++k) {
            times[k].push_back(t[k]);
            ratios[k].push_back(t[k] / t[0]);
        }
    }
    for (std::size_t k = 0; k < commands.size(); ++k) {
        std::printf("%.4f %.4f\n", median(times[k]) * 1000, median(ratios[k]));
    }
    return 0;
}
