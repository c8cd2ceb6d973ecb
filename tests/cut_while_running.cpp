// Cuts a file short while a program runs, at a moment chosen to the
// microsecond, for the tests of an input that shrinks under its reader.
//   cut_while_running FILE LENGTH MICROSECONDS PROGRAM ARGS...
// Starts PROGRAM with ARGS, cuts FILE to LENGTH bytes MICROSECONDS after
// the start (a negative LENGTH leaves it alone), and waits for the program.
// Prints how long the program ran, in microseconds; exits with its exit
// code, or 128 + the number of the signal that ended it.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: cut_while_running FILE LENGTH MICROSECONDS PROGRAM ARGS...\n");
        return 2;
    }
    const char* file = argv[1];
    const long long length = std::atoll(argv[2]);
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
        if (truncate(file, static_cast<off_t>(length)) != 0) std::perror("truncate");
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 2;
    }
    std::printf("%lld\n", microsecondsNow() - start);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
