#include "host.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "argument_join.h"
#include "bounded_string.h"

namespace textlib::host {

const int NameTooLongError = ENAMETOOLONG;

namespace {

int KeptArgc = 0;
char** KeptArgv = nullptr;

// An output that is its own input: the real file it names (symlinks
// resolved), and the temporary file that is to take its place while that
// exists. The signal handlers read TempPath, so it is only changed while
// they are held off.
std::string RealPath;
char TempPath[PATH_MAX + 16];

const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeTemporaryFile() {
    if (TempPath[0] != '\0') ::unlink(TempPath);
    TempPath[0] = '\0';
}

// A break ends the run at once with 255; SIGTERM and SIGHUP end it by their
// default action, raised again once the handler returns.
void onEndingSignal(int signal) {
    int error = errno;
    removeTemporaryFile();
    if (signal == SIGINT) _exit(255);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = error;
}

// Installs the handler for Signal unless the process started with it
// ignored.
void catchUnlessIgnored(int signal) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : EndingSignals) sigaddset(&action.sa_mask, s);
    ::sigaction(signal, &action, nullptr);
}

// Holds off the ending signals while TempPath and the file it names change
// together.
struct SignalHold {
    sigset_t before;
};

SignalHold holdEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int s : EndingSignals) sigaddset(&ending, s);
    SignalHold hold;
    ::sigprocmask(SIG_BLOCK, &ending, &hold.before);
    return hold;
}

void releaseEndingSignals(const SignalHold& hold) { ::sigprocmask(SIG_SETMASK, &hold.before, nullptr); }

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (upperChar(static_cast<std::uint8_t>(*a)) != upperChar(static_cast<std::uint8_t>(*b))) return false;
    }
    return *a == *b;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of Dir that matches Component ignoring case, the first in byte
// order among several; empty when there is none.
std::string matchEntry(const std::string& dir, const std::string& component) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        if (sameIgnoringCase(e->d_name, component.c_str()) && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0)) {
            best = e->d_name;
        }
    }
    ::closedir(d);
    return best;
}

// The name as typed where it exists; otherwise each component that does not
// exist as typed is replaced by its case-insensitive match.
std::string resolveName(const char* typed) {
    std::string name(typed);
    if (exists(name)) return name;
    std::string resolved;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string component = name.substr(start, slash - start);
        std::string dir = resolved;
        std::string candidate = resolved + component;
        if (!component.empty() && component != "." && component != ".." && !exists(candidate)) {
            std::string match = matchEntry(dir, component);
            if (!match.empty()) candidate = resolved + match;
        }
        resolved = candidate;
        if (slash < name.size()) resolved += '/';
        start = slash + 1;
    }
    return resolved;
}

int lastError() { return errno != 0 ? errno : EIO; }

// A file the program opens never takes the place of a standard handle that
// was closed when the process started: standard output stays closed, and is
// then reported as such, instead of becoming the input file.
int keepOffStandardHandles(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

// Whether Name is the file open on InputHandle. A name that exists but
// cannot be examined might be that file, so it is an error.
int isInputFile(const char* name, int inputHandle, bool& same) {
    same = false;
    if (inputHandle < 0) return 0;
    struct stat output;
    if (::stat(name, &output) != 0) return errno == ENOENT ? 0 : lastError();
    struct stat input;
    if (::fstat(inputHandle, &input) != 0) return lastError();
    same = S_ISREG(output.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
    return 0;
}

// ".NAME.XXXXXX" in the directory of the real file, NAME cut so that the
// whole stays a valid file name; false when the path does not fit.
bool setTemporaryName(const std::string& real) {
    std::size_t slash = real.rfind('/');
    if (slash == std::string::npos) return false;
    std::string name = real.substr(0, slash + 1) + "." + real.substr(slash + 1, 200) + ".XXXXXX";
    if (name.size() >= sizeof TempPath) return false;
    std::memcpy(TempPath, name.c_str(), name.size() + 1);
    return true;
}

// A new, empty file beside the real one, with the held file's permission
// bits, and its owner and group where the process may set them; -1 when none
// can be made. Set-id bits are kept only with the owner and group.
int makeTemporaryFile(const struct stat& held) {
    if (RealPath.empty()) return -1;
    SignalHold hold = holdEndingSignals();
    int fd = setTemporaryName(RealPath) ? ::mkostemp(TempPath, O_CLOEXEC) : -1;
    if (fd >= 0) fd = keepOffStandardHandles(fd);
    bool owned = fd >= 0 && ::fchown(fd, held.st_uid, held.st_gid) == 0;
    if (fd >= 0 && !owned) (void)::fchown(fd, static_cast<uid_t>(-1), held.st_gid);
    if (fd >= 0 && ::fchmod(fd, held.st_mode & (owned ? 07777 : 0777)) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) removeTemporaryFile();
    releaseEndingSignals(hold);
    return fd;
}

}  // namespace

void startProcess(int argc, char** argv) {
    KeptArgc = argc;
    KeptArgv = argv;
    for (int s : EndingSignals) catchUnlessIgnored(s);
}

CommandText readCommandTail() { return joinArguments(KeptArgc, KeptArgv); }

int openInputFile(const char* name, int& handle) {
    std::string path = resolveName(name);
    int fd = keepOffStandardHandles(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return lastError();
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    handle = fd;
    return 0;
}

int checkStandardInput() {
    struct stat st;
    if (::fstat(StandardInput, &st) != 0) return lastError();
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

int checkStandardHandle(int handle) {
    if (::fcntl(handle, F_GETFD) < 0) return lastError();
    return 0;
}

int createOutputFile(const char* name, int inputHandle, int& handle, bool& held) {
    held = false;
    int error = isInputFile(name, inputHandle, held);
    if (error != 0) return error;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (held ? 0 : O_TRUNC);
    int fd = keepOffStandardHandles(::open(name, flags, 0666));
    if (fd < 0) return lastError();
    if (held) {
        char* real = ::realpath(name, nullptr);
        RealPath = real ? real : "";  // without it the file is rewritten in place
        std::free(real);
    }
    handle = fd;
    return 0;
}

int startReplacement(int& handle) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct stat held;
    if (::fstat(handle, &held) != 0) return lastError();
    // A new file would part the other names of a file with several links
    // from it.
    int temporary = held.st_nlink == 1 ? makeTemporaryFile(held) : -1;
    if (temporary < 0) {
        if (::ftruncate(handle, 0) != 0 || ::lseek(handle, 0, SEEK_SET) < 0) return lastError();
        return 0;
    }
    ::close(handle);
    handle = temporary;
    return 0;
}

int commitReplacement(int handle) {
    if (TempPath[0] == '\0') return closeHandle(handle);  // rewritten in place
    int error = ::fsync(handle) != 0 ? lastError() : 0;
    int closeError = closeHandle(handle);
    if (error == 0) error = closeError;
    SignalHold hold = holdEndingSignals();
    if (error == 0 && ::rename(TempPath, RealPath.c_str()) != 0) error = lastError();
    if (error == 0) TempPath[0] = '\0';  // it is the real file now
    removeTemporaryFile();
    releaseEndingSignals(hold);
    return error;
}

void dropReplacement(int handle) {
    ::close(handle);
    SignalHold hold = holdEndingSignals();
    removeTemporaryFile();
    releaseEndingSignals(hold);
}

int readBlock(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    for (;;) {
        ssize_t n = ::read(handle, buffer, size);
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return lastError();
    }
}

int writeBlock(int handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ssize_t n;
    do {
        n = ::write(handle, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return lastError();
    return static_cast<std::size_t>(n) < size ? ShortWriteError : 0;
}

int closeHandle(int handle) {
    if (::close(handle) != 0 && errno != EINTR) return lastError();
    return 0;
}

bool isTerminal(int handle) { return ::isatty(handle) == 1; }

void stopProcess(const char* line, std::size_t length, int exitCode) {
    ssize_t ignored = ::write(StandardOutput, line, length);
    (void)ignored;
    _exit(exitCode);
}

}  // namespace textlib::host
