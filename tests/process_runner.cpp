/*
 * Starts a program with fork and execv, gives it chosen descriptors, and gathers its output and
 * the way it ended into a RunResult. run first copies the program when another user is to run it,
 * then runStarted calls runBinary, again if a runner seems not to have started. runBinary opens
 * every descriptor in the parent, forks, and lets startChild finish the set-up and report a
 * failure over a pipe; collect then reads the output and awaitEnd reaps the child, both against
 * one deadline. The waiting helpers look into /proc and need a live pid, which the whileRunning
 * callback receives between start and collect. The rest are small file helpers for the tests.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors of the harness are kept at 3 and above and closed on exec, so
// the program sees only the 0, 1 and 2 that a run sets up.
int keepHigh(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // F_DUPFD_CLOEXEC gives the lowest free descriptor that is at least 3, so a file opened as 1
    // because the harness had no standard output moves out of the way.
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return high;
}

// Setting the variable to -1 makes a second call do nothing, and poll skips a negative descriptor,
// so collect can keep passing a closed one.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int openFd(const std::string& path, int flags) {
    // The mode counts only with O_CREAT and is cut by the harness's own umask, since the file is
    // opened before the fork; RunOptions::umask does not touch it.
    int fd = keepHigh(::open(path.c_str(), flags | O_CLOEXEC, 0666));
    if (fd < 0) ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return fd;
}

// On failure the caller's array is not usable and the failure is already recorded. The ends close
// on exec, so the program keeps only those that startChild copies to 0, 1 or 2.
bool makePipe(int (&ends)[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
        return false;
    }
    ends[0] = keepHigh(ends[0]);
    ends[1] = keepHigh(ends[1]);
    return true;
}

// Standard input from bytes comes from an unlinked file, so an input of any
// size is there in full before the program starts.
int bytesAsFile(const Bytes& bytes) {
    char name[] = "/tmp/e2e-input-XXXXXX";
    int w = ::mkstemp(name);
    if (w < 0) {
        ADD_FAILURE() << "cannot make a temporary input file: " << std::strerror(errno);
        return -1;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the data, so the loop goes on from done. It stops at an
        // error, and the size check after the loop turns that into a test failure.
        ssize_t n = ::write(w, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(w);
    // The second open gives a read-only descriptor at offset 0, while w stands at the end of what
    // was written. It has to come before the unlink, which removes the name but leaves the data to
    // the open descriptor.
    int fd = openFd(name, O_RDONLY);
    ::unlink(name);
    if (done != bytes.size()) ADD_FAILURE() << "cannot write the temporary input file";
    return fd;
}

// The child's ends, open in the parent until just after the fork. Values that are not -1 are 3 or
// above, which the dup2 loop in startChild relies on.
struct ChildFds {
    int in = -1;  // -1: closed in the program
    int out = -1;
    int err = -1;
};

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void startChild(const std::string& binary, char* const* argv, const ChildFds& fds,
                             const RunOptions& options, int reportFd) {
    // The first failing step leaves its errno here, and a value other than 0 keeps the later user
    // change, descriptor set-up and execv from running.
    int error = 0;
    // This comes before the change of user, so the folder is entered with the harness's rights. A
    // relative program path is then looked up from this folder, because execv runs later.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) error = errno;
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    // A shell starts a program with the default actions and nothing blocked,
    // whatever the test runner itself does with these signals.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) ::signal(s, SIG_DFL);
    // An ignored signal stays ignored across exec, whereas a handler would be reset. This follows
    // the loop of defaults so that a signal in both lists, such as SIGPIPE, ends up ignored.
    for (int s : options.ignoredSignals) ::signal(s, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
        // Soft and hard limit are the same, so a program without privileges cannot raise its limit
        // again.
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) error = errno;
    }
    if (options.user != 0 && error == 0) {
        // The order matters: setuid gives up the right to make the other two calls, so it comes
        // last. The user's number also serves as the group's.
        if (::setgroups(0, nullptr) != 0 || ::setgid(options.user) != 0 ||
            ::setuid(options.user) != 0)
            error = errno;
    }
    const int sources[3] = {fds.in, fds.out, fds.err};
    // Since the sources are at least 3, no dup2 overwrites one still to be copied: if err were 1,
    // copying out to 1 would lose it. Source and target also always differ, so dup2 makes a copy
    // without the close-on-exec flag; on equal numbers it would leave the flag set.
    for (int target = 0; target < 3 && error == 0; ++target) {
        if (sources[target] < 0) ::close(target);
        else if (::dup2(sources[target], target) < 0) error = errno;
    }
    if (error == 0) {
        ::execv(binary.c_str(), argv);
        // execv returns only when it fails. After a success this image is gone and the report pipe
        // closes with nothing written.
        error = errno;
    }
    ssize_t ignored = ::write(reportFd, &error, sizeof error);
    (void)ignored;
    // _exit skips the exit handlers and the stdio buffers copied from the harness, which would
    // otherwise run or be written a second time.
    _exit(127);
}

// Whole milliseconds, rounded down: with 0.4 ms left this gives 0 and callers take the deadline as
// passed. It is never negative, which poll would read as waiting without limit.
int remainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what one read gives; false at the end of the data.
bool drain(int fd, Bytes& into, std::size_t most) {
    char chunk[65536];
    // most has to be above 0, since a read of 0 bytes returns 0 and would look like the end of the
    // data. collect keeps to this by closing the descriptor once its limit is reached.
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, most));
    // Nothing was read but the pipe has not ended, so the caller polls again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    into.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// Reads both pipes at once until both end or the deadline passes.
void collect(int& outFd, int& errFd, RunResult& r, const RunOptions& options,
             Clock::time_point deadline) {
    // The largest size_t stands for no limit. With a limit of 0 the reading end is closed before
    // any read, and the program's first write to it finds no reader.
    std::size_t outLimit = options.stopReadingOutputAfter.value_or(static_cast<std::size_t>(-1));
    if (outLimit == 0) closeFd(outFd);
    while ((outFd >= 0 || errFd >= 0) && remainingMs(deadline) > 0) {
        // Polling both pipes keeps a program from blocking on a full error pipe while the harness
        // waits for its output. The array is built anew each time because either descriptor may
        // have become -1.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        // Any event counts, not just POLLIN, because the closing of the write end can come as
        // POLLHUP alone; the read then returns 0 and the pipe is closed. With a limit of 100 and
        // 70 bytes held, at most 30 more are read.
        if (fds[0].revents && !drain(outFd, r.out, outLimit - r.out.size())) closeFd(outFd);
        if (outFd >= 0 && r.out.size() >= outLimit) closeFd(outFd);
        if (fds[1].revents && !drain(errFd, r.err, static_cast<std::size_t>(-1))) closeFd(errFd);
    }
}

// Reaps the child, so its pid must not be used afterwards. If waitpid fails, the result keeps its
// defaults: not exited, and signal 0.
void awaitEnd(pid_t pid, RunResult& r, Clock::time_point deadline) {
    int status = 0;
    pid_t done = 0;
    // waitpid is asked before the deadline, so a program that has already ended is not called
    // timed out even when collect used up all the time.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && remainingMs(deadline) > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (done == 0) {
        r.timedOut = true;
        ::kill(pid, SIGKILL);
        // This wait has no time limit, but it follows SIGKILL and leaves no zombie. The status is
        // still decoded below, so a timed-out run normally also shows SIGKILL as its signal.
        done = ::waitpid(pid, &status, 0);
    }
    if (done != pid) return;
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
}

// Opens the program's standard input in the parent, before the fork. keptPipeEnd is set only for
// OpenPipe, and the caller must hold it until the program has ended.
ChildFds prepareInput(const Input& input, int& keptPipeEnd) {
    ChildFds fds;
    switch (input.kind) {
        case InputKind::Bytes: fds.in = bytesAsFile(input.bytes); break;
        case InputKind::File: fds.in = openFd(input.path, O_RDONLY); break;
        case InputKind::Null: fds.in = openFd("/dev/null", O_RDONLY); break;
        case InputKind::Closed: break;
        case InputKind::WriteOnly: fds.in = openFd(input.path, O_WRONLY); break;
        case InputKind::OpenPipe: {
            int ends[2];
            if (makePipe(ends)) {
                fds.in = ends[0];
                // While this end stays open, a read of the empty pipe blocks instead of finding
                // the end of the data. The program does not get a copy, as the end closes on exec.
                keptPipeEnd = ends[1];
            }
            break;
        }
        case InputKind::Pipe: {
            // Bytes that fit the pipe go in whole before the program starts.
            int ends[2];
            if (makePipe(ends)) {
                // Nobody reads yet, so a write larger than the pipe's capacity would block here,
                // before any deadline is set. Closing the write end afterwards lets the program
                // find the end of the data behind these bytes.
                EXPECT_EQ(::write(ends[1], input.bytes.data(), input.bytes.size()),
                          static_cast<ssize_t>(input.bytes.size()));
                ::close(ends[1]);
                fds.in = ends[0];
            }
            break;
        }
    }
    return fds;
}

std::string describe(const RunResult& r) {
    std::ostringstream s;
    if (r.timedOut) s << "timed out and was killed";
    else if (r.exited) s << "exited with " << r.exitCode;
    else s << "was killed by signal " << r.signal;
    s << "; standard error: \"" << r.err << "\"";
    return s.str();
}

std::string findOnPath(const std::string& name) {
    // As in a shell, a name with a slash is not searched for. An empty name stays empty, which
    // runnerPath uses to mean that there is no runner.
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH means the current directory: with "/bin::/usr/bin" the second
        // candidate is "./name".
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// Whether a thread of the process sleeps in a read of File, through any of
// its descriptors (wine reads standard input through another one).
bool readsFile(const std::string& proc, const struct stat& file) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
        std::ifstream syscall(task.path() / "syscall");
        long number = -1;
        std::string fd;
        // The kernel's line holds the call's number and then its arguments in hex, so the second
        // word is the descriptor passed to read. For a running thread the line is the word
        // "running", and the extraction of a number fails.
        if (!(syscall >> number >> fd) || number != SYS_read) continue;
        std::ifstream taskStat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(taskStat)),
                         std::istreambuf_iterator<char>());
        // The state letter follows the command name in parentheses, as in "12 (a) b) S 1". The
        // name may itself hold a parenthesis, so the last one is searched for, and the letter
        // stands two places behind it.
        std::size_t paren = text.rfind(')');
        if (paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'S')
            continue;
        struct stat target;
        const std::string fdPath =
            proc + "/fd/" + std::to_string(std::strtol(fd.c_str(), nullptr, 16));
        // Device and inode identify the file, so descriptor 5 matches when it is open on the same
        // file or pipe as descriptor 0.
        if (::stat(fdPath.c_str(), &target) == 0 && target.st_dev == file.st_dev &&
            target.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

// The same for the file open on the process's descriptor 0.
bool readsStandardInput(const std::string& proc) {
    struct stat input;
    return ::stat((proc + "/fd/0").c_str(), &input) == 0 && readsFile(proc, input);
}

}  // namespace

const std::string& runnerPath() {
    // Worked out once, at the first call. Later changes to the environment or to PATH have no
    // effect within this process.
    static const std::string path = [] {
        const char* runner = std::getenv("TEXTSORT_RUNNER");
        return findOnPath(runner ? runner : "");
    }();
    return path;
}

Input inputBytes(Bytes bytes) { return {InputKind::Bytes, std::move(bytes), {}}; }
Input inputFile(std::string path) { return {InputKind::File, {}, std::move(path)}; }
Input inputNull() { return {InputKind::Null, {}, {}}; }
Input inputClosed() { return {InputKind::Closed, {}, {}}; }
Input inputWriteOnly(std::string path) { return {InputKind::WriteOnly, {}, std::move(path)}; }
Input inputOpenPipe() { return {InputKind::OpenPipe, {}, {}}; }
Input inputBytesThroughPipe(Bytes bytes) { return {InputKind::Pipe, std::move(bytes), {}}; }

namespace {

RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                    const Input& input, const RunOptions& options);

// A copy of Binary in a folder of its own that every user can enter: the
// build's folder may be one that another user cannot reach (sources under
// /root). Empty when it cannot be made.
std::string reachableCopy(const std::string& binary, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const std::string copy = folder + "/" + fs::path(binary).filename().string();
    // makeTempDir creates a folder that only its owner can enter, so it is opened to others first.
    // The copy gets its mode set too, so that another user may read and execute it.
    if (::chmod(folder.c_str(), 0755) != 0 || !fs::copy_file(binary, copy, error) ||
        ::chmod(copy.c_str(), 0755) != 0) {
        return {};
    }
    return copy;
}

}  // namespace

namespace {

// Wine now and then ends a program that it could not start with exit code
// 1, having written nothing at all. The programs never end so: a run-time
// stop writes its line on standard output, and every other run exits with
// 0 or 255. Such a run is made again, at most twice.
bool runnerDidNotStart(const RunResult& r) {
    return !runnerPath().empty() && r.exited && r.exitCode == 1 && r.out.empty() && r.err.empty();
}

RunResult runStarted(const std::string& binary, const std::vector<std::string>& args,
                     const Input& input, const RunOptions& options) {
    RunResult r = runBinary(binary, args, input, options);
    // At most three runs in all, and the last result is kept whatever it is. Each run prepares its
    // input afresh and calls whileRunning again with a new pid, so a callback must cope with being
    // called more than once.
    for (int again = 0; again < 2 && runnerDidNotStart(r); ++again)
        r = runBinary(binary, args, input, options);
    return r;
}

}  // namespace

RunResult run(const std::string& binary, const std::vector<std::string>& args, const Input& input,
              const RunOptions& options) {
    if (options.user == 0) return runStarted(binary, args, input, options);
    const std::string folder = makeTempDir();
    const std::string copy = reachableCopy(binary, folder);
    // If the copy fails, this default result is returned: not exited and signal 0, which
    // exitedWith rejects for every code.
    RunResult r;
    if (copy.empty())
        ADD_FAILURE() << "cannot copy " << binary << " to " << folder << " for user "
                      << options.user;
    else r = runStarted(copy, args, input, options);
    removeTree(folder);
    return r;
}

namespace {

RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                    const Input& input, const RunOptions& options) {
    RunResult r;
    int keptPipeEnd = -1;
    ChildFds child = prepareInput(input, keptPipeEnd);
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int reportPipe[2] = {-1, -1};
    if (options.output == OutputKind::Capture && makePipe(outPipe)) child.out = outPipe[1];
    if (options.output == OutputKind::Path)
        child.out = openFd(options.outputPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (makePipe(errPipe)) child.err = errPipe[1];
    makePipe(reportPipe);

    // The order is wrapper, runner, program, arguments; for example strace, its options, wine, the
    // program, its arguments. The first entry is what execv starts, and execv does not search
    // PATH.
    std::vector<std::string> argvText = options.wrapper;
    const std::string& runner = runnerPath();
    if (!runner.empty()) argvText.push_back(runner);
    argvText.push_back(binary);
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in argvText, so it must not grow after this. The array
    // is built before the fork because the child must not allocate memory.
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int timeoutMs = runner.empty() ? options.timeoutMs : 4 * options.timeoutMs;
    // The clock starts before the fork, so the time to start counts too. A limit of 5000 ms
    // becomes 20000 ms through a runner.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pid_t pid = ::fork();
    if (pid == 0) startChild(argvText.front(), argv.data(), child, options, reportPipe[1]);

    // The parent gives up the child's ends. If it kept the write ends of the output pipes, collect
    // would never see them end and each run would last until the deadline.
    if (child.in >= 0) ::close(child.in);
    if (child.out >= 0) ::close(child.out);
    if (child.err >= 0) ::close(child.err);
    // This has to be closed before the read below, which would otherwise wait for ever on the
    // parent's own copy.
    closeFd(reportPipe[1]);
    if (pid < 0) {
        ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        closeFd(reportPipe[0]);
        closeFd(keptPipeEnd);
        return r;
    }
    // The report pipe ends at exec; an error number on it means no start.
    int startError = 0;
    // The read blocks until the child has either reached exec, which gives 0 bytes, or sent its
    // error number. A child that failed is still reaped by awaitEnd below, with exit code 127.
    if (::read(reportPipe[0], &startError, sizeof startError) == sizeof startError) {
        ADD_FAILURE() << "cannot start " << binary << ": " << std::strerror(startError);
    }
    closeFd(reportPipe[0]);

    // Time spent in the callback counts against the deadline. Nothing reads the output meanwhile,
    // so a program that fills a pipe stays blocked until the callback returns.
    if (options.whileRunning) options.whileRunning(pid);
    collect(outPipe[0], errPipe[0], r, options, deadline);
    awaitEnd(pid, r, deadline);
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    // Only closed after the child has been reaped, so a program that waits on an OpenPipe input
    // never sees it end by itself.
    closeFd(keptPipeEnd);
    return r;
}

}  // namespace

::testing::AssertionResult exitedWith(const RunResult& r, int code) {
    // timedOut is tested apart from the rest, because a program may exit just as the time limit
    // strikes and then carry both marks.
    if (!r.timedOut && r.exited && r.exitCode == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected exit code " << code << ", but the program " << describe(r);
}

::testing::AssertionResult killedBy(const RunResult& r, int signal) {
    // A run that the harness killed also has SIGKILL as its signal, so without the test of
    // timedOut it would pass for killedBy with SIGKILL.
    if (!r.timedOut && !r.exited && r.signal == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected the end by signal " << signal << ", but the program " << describe(r);
}

bool waitUntilWaiting(pid_t pid, int signal, int timeoutMs) {
    const std::string proc = "/proc/" + std::to_string(pid);
    if (!runnerPath().empty()) timeoutMs *= 4;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (remainingMs(deadline) > 0) {
        std::ifstream statFile(proc + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)),
                         std::istreambuf_iterator<char>());
        std::size_t paren = stat.rfind(')');
        char state = paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
        // A zombie or a vanished process will not come to wait any more, so the answer is given at
        // once instead of at the time limit.
        if (state == 'Z' || state == '?') return false;
        std::ifstream status(proc + "/status");
        unsigned long long caught = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0)
                caught = std::strtoull(line.c_str() + 7, nullptr, 16);
        }
        // Bit signal - 1 of the mask stands for the signal: SIGTERM is 15, so a mask of 4000 in
        // hex shifted right by 14 gives 1. Signal 0 is settled first, which also avoids a shift by
        // -1.
        bool handled = signal == 0 || !runnerPath().empty() || (caught >> (signal - 1) & 1) != 0;
        if (handled && readsStandardInput(proc)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool waitUntilReading(pid_t pid, const std::string& path, int timeoutMs) {
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat file;
    // The file must exist already, or the answer is false without waiting. Its identity is taken
    // once, so a file put under the same name later does not match.
    if (::stat(path.c_str(), &file) != 0) return false;
    if (!runnerPath().empty()) timeoutMs *= 4;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (remainingMs(deadline) > 0) {
        if (readsFile(proc, file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

pid_t wrappedProgram(pid_t pid, const std::string& binary, int timeoutMs) {
    // Through a runner, the wrapper's child is the runner, which passes
    // signals on to the program it runs.
    const std::string& command = runnerPath().empty() ? binary : runnerPath();
    const std::string children =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (remainingMs(deadline) > 0) {
        // The wrapper may start short-lived helpers of its own first.
        std::ifstream file(children);
        for (long child = 0; file >> child;) {
            std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
            std::string first;
            // Arguments in cmdline end with a zero byte, so the first piece is argv[0]. It is
            // compared as text: binary has to be spelled as the wrapper got it. A child that has
            // not yet reached exec still shows the wrapper's own command and is passed over until
            // a later round.
            if (std::getline(cmdline, first, '\0') && first == command) return pid_t(child);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) ADD_FAILURE() << "cannot write " << path;
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return ::lstat(path.c_str(), &st) == 0;
}

unsigned fileMode(const std::string& path) {
    struct stat st;
    // Links are followed here. 0 stands for a file that cannot be examined, but also for one with
    // no permission bits set.
    if (::stat(path.c_str(), &st) != 0) return 0;
    // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
    return st.st_mode & 07777;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be opened gives an empty list, the same as an empty one, and records
    // no failure.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string makeTempDir() {
    char name[] = "/tmp/e2e-XXXXXX";
    if (!::mkdtemp(name)) {
        ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
        // A path that should not exist makes later file operations fail visibly, where an empty
        // string would turn dir + "/" + name into a path at the root.
        return "/nonexistent-e2e-dir";
    }
    return name;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    // Errors are dropped, and a missing path is none. Symbolic links inside are removed
    // themselves, not followed.
    std::filesystem::remove_all(path, ec);
}

}  // namespace e2e
