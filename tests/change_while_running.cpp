// Changes a file while a program runs, at a moment chosen to the
// microsecond, for the tests of an input that another process rewrites,
// cuts or extends under its reader.
//   change_while_running FILE CHANGE MICROSECONDS PROGRAM ARGS...
// Starts PROGRAM with ARGS and, MICROSECONDS after the start, changes FILE:
// CHANGE is a length to cut it to (a negative one leaves it alone), or
// "=OTHER" to write the bytes of the file OTHER over it in place (cut to
// nothing first, as an editor that saves in place does), or "+OTHER" to
// append them. Then waits for the program. Prints how long the program
// ran, in microseconds; exits with its exit code, or 128 + the number of
// the signal that ended it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long microsecondsNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The bytes of From written into File in place: over it from its start,
// cut to nothing first, or behind its end.
bool writeOver(const char* file, const char* from, bool append) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    const int out = open(file, O_WRONLY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC));
    bool done = in >= 0 && out >= 0;
    char chunk[65536];
    for (ssize_t n; done && (n = read(in, chunk, sizeof chunk)) != 0;) {
        done = n > 0 && write(out, chunk, static_cast<std::size_t>(n)) == n;
    }
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: change_while_running FILE CHANGE MICROSECONDS PROGRAM ARGS...\n");
        return 2;
    }
    const char* file = argv[1];
    const char* change = argv[2];
    const bool copy = change[0] == '=' || change[0] == '+';
    const long long length = copy ? 0 : std::atoll(change);
    const long long delay = std::atoll(argv[3]);
    const long long start = microsecondsNow();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        execv(argv[4], argv + 4);
        _exit(127);
    }
    if (length >= 0) {
        const long long wait = delay - (microsecondsNow() - start);
        if (wait > 0) usleep(static_cast<useconds_t>(wait));
        if (!copy) {
            if (truncate(file, static_cast<off_t>(length)) != 0) std::perror("truncate");
        } else if (!writeOver(file, change + 1, change[0] == '+')) {
            std::perror("change");
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 2;
    }
    std::printf("%lld\n", microsecondsNow() - start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
