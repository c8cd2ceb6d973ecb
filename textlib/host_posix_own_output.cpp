// The POSIX host's output that is its own input: the lock that keeps two
// runs on one file apart, the new file that takes the file's place with
// everything it had, the safe rewrite in place where no such file can, and
// the signals that must never leave a new file behind or cut a rewrite.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "host_posix_parts.h"

namespace textlib::host {

namespace {

using namespace posix;

// ---- Signals -----------------------------------------------------------------

// Every signal that can be caught and whose default ends the process, apart
// from SIGPIPE (a reader that closes the pipe early ends the program
// quietly, as with other filters) and the faults of the program itself.
const int EndingSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The temporary file that is to take the place of a file sorted onto
// itself, while it exists. The signal handlers read it, so it only changes
// while they are held off.
char TempPath[PATH_MAX + 16];

void removeTemporaryFile() {
    if (TempPath[0] != '\0') ::unlink(TempPath);
    TempPath[0] = '\0';
}

// A break ends the run at once with 255; any other ending signal ends it by
// its default action, raised again and acting once the handler returns.
void onEndingSignal(int signal) {
    int error = errno;
    removeTemporaryFile();
    if (signal == SIGINT) _exit(255);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = error;
}

// Installs the handler for Signal unless the process started with it
// ignored. One handler runs at a time.
void catchUnlessIgnored(int signal) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Holds off every signal that can be held while the temporary file and its
// name change together, and while a file is rewritten in place; those that
// came meanwhile act at the release.
struct SignalHold {
    sigset_t before;
};

SignalHold holdSignals() {
    sigset_t all;
    sigfillset(&all);
    SignalHold hold;
    ::sigprocmask(SIG_BLOCK, &all, &hold.before);
    return hold;
}

void releaseSignals(const SignalHold& hold) { ::sigprocmask(SIG_SETMASK, &hold.before, nullptr); }

// An output that is its own input, from its open to its commit or drop.
struct HeldOutput {
    int fd = -1;           // the real file, locked
    std::string realPath;  // its name with symlinks resolved; empty when it could not be resolved
    int temporary = -1;    // the new file the text goes to, while it is open
    bool inPlace = false;  // the text is gathered here and rewritten into the real file at the commit
    std::vector<std::uint8_t> text;
};
HeldOutput Held;

void endHeldOutput() {
    if (Held.fd >= 0) ::close(Held.fd);  // and with it the lock
    Held = HeldOutput{};
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the output just opened is the file open on Input. A character
// device is never the same file; a FIFO as its own output would wait on
// itself.
int compareWithInput(int input, const struct stat& output, bool& same) {
    struct stat in;
    if (::fstat(input, &in) != 0) return lastError();
    same = sameFile(in, output) && !S_ISCHR(output.st_mode);
    if (same && S_ISFIFO(output.st_mode)) return EINVAL;
    same = same && S_ISREG(output.st_mode);
    return 0;
}

// Locks the held file against other runs on it, waiting for one that holds
// it, and notes where a new file would take its place. A file system that
// keeps no locks cannot keep two runs apart, but still lets one run sort.
int holdOutput(int fd, const char* name) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP) break;
        if (errno != EINTR) return lastError();
    }
    Held = HeldOutput{};
    Held.fd = fd;
    if (char* real = ::realpath(name, nullptr)) {
        Held.realPath = real;
        std::free(real);
    }
    return 0;
}

// ---- The new file beside the held one ----------------------------------------

// What a step of the replacement found.
enum class Step { Done, InPlace, Failed };

// Failures that mean the new file cannot be made or carry what the old one
// has; the file is then rewritten in place.
bool refused(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG || error == ENOTSUP ||
           error == EOPNOTSUPP || error == EINVAL;
}

Step stepOf(int result, int& error) {
    if (result == 0) return Step::Done;
    error = lastError();
    return refused(error) ? Step::InPlace : Step::Failed;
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

// Whether a new file can take the place of the held one at all: a file
// with other links would be parted from them, and a name that no longer
// leads to the held file would replace another.
bool replaceable(const struct stat& held) {
    struct stat named;
    return held.st_nlink == 1 && !Held.realPath.empty() && ::stat(Held.realPath.c_str(), &named) == 0 &&
           sameFile(named, held);
}

// The names of the extended attributes of Fd; empty where the file system
// has none.
Step attributeNames(int fd, std::vector<char>& names, int& error) {
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) size = 0;
        if (size < 0) return stepOf(-1, error);
        names.assign(static_cast<std::size_t>(size), '\0');
        if (size == 0) return Step::Done;
        ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return Step::Done;
        }
        if (errno != ERANGE) return stepOf(-1, error);  // ERANGE: it grew meanwhile
    }
}

bool listed(const std::vector<char>& names, const char* name) {
    for (std::size_t i = 0; i < names.size(); i += std::strlen(names.data() + i) + 1) {
        if (std::strcmp(names.data() + i, name) == 0) return true;
    }
    return false;
}

// Every extended attribute of the held file the process can read (its
// access ACL among them) on the new file, and none it does not have.
Step carryAttributes(int temporary, int& error) {
    std::vector<char> names;
    std::vector<char> inherited;
    Step step = attributeNames(Held.fd, names, error);
    if (step == Step::Done) step = attributeNames(temporary, inherited, error);
    for (std::size_t i = 0; step == Step::Done && i < inherited.size(); i += std::strlen(inherited.data() + i) + 1) {
        const char* name = inherited.data() + i;
        if (!listed(names, name)) step = stepOf(::fremovexattr(temporary, name), error);
    }
    std::vector<char> value;
    for (std::size_t i = 0; step == Step::Done && i < names.size(); i += std::strlen(names.data() + i) + 1) {
        const char* name = names.data() + i;
        ssize_t size = ::fgetxattr(Held.fd, name, nullptr, 0);
        if (size < 0) continue;  // not readable for this process
        value.assign(static_cast<std::size_t>(size), '\0');
        size = ::fgetxattr(Held.fd, name, value.data(), value.size());
        if (size < 0) continue;
        step = stepOf(::fsetxattr(temporary, name, value.data(), static_cast<std::size_t>(size), 0), error);
    }
    return step;
}

// Owner and group, permission bits and extended attributes of the held
// file on the new one; the owner first, since changing it clears set-id
// bits and capabilities. What the system quietly left out (a set-group-id
// bit) means it cannot carry everything either.
Step carryMetadata(int temporary, const struct stat& held, int& error) {
    Step step = stepOf(::fchown(temporary, held.st_uid, held.st_gid), error);
    if (step == Step::Done) step = stepOf(::fchmod(temporary, held.st_mode & 07777), error);
    if (step == Step::Done) step = carryAttributes(temporary, error);
    struct stat made;
    if (step == Step::Done) step = stepOf(::fstat(temporary, &made), error);
    if (step == Step::Done && (made.st_uid != held.st_uid || made.st_gid != held.st_gid ||
                               (made.st_mode & 07777) != (held.st_mode & 07777))) {
        step = Step::InPlace;
    }
    return step;
}

// A new file beside the held one that carries everything it has.
Step makeTemporaryFile(const struct stat& held, int& error) {
    SignalHold hold = holdSignals();
    Step step = setTemporaryName(Held.realPath) ? Step::Done : Step::InPlace;
    int fd = step == Step::Done ? keepOffStandardHandles(::mkostemp(TempPath, O_CLOEXEC)) : -1;
    if (step == Step::Done && fd < 0) step = stepOf(-1, error);
    if (fd < 0) TempPath[0] = '\0';
    releaseSignals(hold);
    if (step == Step::Done) step = carryMetadata(fd, held, error);
    if (step != Step::Done && fd >= 0) {
        ::close(fd);
        removeTemporaryFileNow();
        fd = -1;
    }
    Held.temporary = fd;
    return step;
}

// ---- The rewrite in place ----------------------------------------------------

// Room for Size bytes in the held file, or an error with nothing changed:
// within the file-size limit, reserved where the file system can, else
// checked against its free room.
int reserveRoom(int fd, std::size_t size) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        return EFBIG;
    }
    if (size == 0) return 0;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return lastError();
    struct stat st;
    struct statvfs fs;
    if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0) return lastError();
    const unsigned long long have = static_cast<unsigned long long>(st.st_blocks) * 512;
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return size > have && size - have > free ? ENOSPC : 0;
}

int writeAllAt(int fd, const std::uint8_t* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? lastError() : ShortWriteError;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The text over the held file from its start, cut to its length and on
// disk, with every signal held off until it is done.
int rewriteInPlace(const std::vector<std::uint8_t>& text) {
    int error = reserveRoom(Held.fd, text.size());
    if (error != 0) return error;
    SignalHold hold = holdSignals();
    error = writeAllAt(Held.fd, text.data(), text.size());
    if (error == 0 && ::ftruncate(Held.fd, static_cast<off_t>(text.size())) != 0) error = lastError();
    if (error == 0 && ::fsync(Held.fd) != 0) error = lastError();
    releaseSignals(hold);
    return error;
}

// The whole text of the temporary file, for the rewrite in place after a
// refused rename.
int readTemporaryFile(std::vector<std::uint8_t>& text) {
    int fd = ::open(TempPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lastError();
    struct stat st;
    int error = ::fstat(fd, &st) != 0 ? lastError() : 0;
    if (error == 0) text.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t done = 0; error == 0 && done < text.size();) {
        ssize_t n = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? lastError() : EIO;
        else done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return error;
}

// The directory entry of the renamed file on disk too. A directory that
// cannot be opened for it changes nothing of what was done.
void flushDirectory(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/') + 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The temporary file, written whole, takes the place of the real file;
// where the directory refuses the rename, its text is rewritten in place.
int replaceWithTemporaryFile() {
    int error = ::fsync(Held.temporary) != 0 ? lastError() : 0;
    if (::close(Held.temporary) != 0 && error == 0 && errno != EINTR) error = lastError();
    Held.temporary = -1;
    if (error != 0) {
        removeTemporaryFileNow();
        return error;
    }
    SignalHold hold = holdSignals();
    if (::rename(TempPath, Held.realPath.c_str()) == 0) TempPath[0] = '\0';  // it is the real file now
    else error = lastError();
    releaseSignals(hold);
    if (error == 0) {
        flushDirectory(Held.realPath);
        return 0;
    }
    if (error == EXDEV || error == EBUSY || error == EPERM || error == EACCES) {
        std::vector<std::uint8_t> text;
        error = readTemporaryFile(text);
        if (error == 0) error = rewriteInPlace(text);
    }
    removeTemporaryFileNow();
    return error;
}

}  // namespace

namespace posix {

void startSignalHandling() {
    for (int s : EndingSignals) catchUnlessIgnored(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catchUnlessIgnored(s);
    // A file-size limit makes the write fail, which the run reports.
    ::signal(SIGXFSZ, SIG_IGN);
}

void removeTemporaryFileNow() {
    SignalHold hold = holdSignals();
    removeTemporaryFile();
    releaseSignals(hold);
}

int holdIfInput(int fd, int input, const char* name, bool& held) {
    struct stat output;
    if (::fstat(fd, &output) != 0) return lastError();
    held = false;
    int error = input >= 0 ? compareWithInput(input, output, held) : 0;
    if (error == 0 && held) error = holdOutput(fd, name);
    return error;
}

bool gatheredInPlace(int fd, const std::uint8_t* data, std::size_t size) {
    if (fd != Held.fd || !Held.inPlace) return false;
    Held.text.insert(Held.text.end(), data, data + size);
    return true;
}

}  // namespace posix

int startReplacement(FileHandle& handle) {
    struct stat held;
    if (::fstat(Held.fd, &held) != 0) return lastError();
    int error = 0;
    Step step = replaceable(held) ? makeTemporaryFile(held, error) : Step::InPlace;
    if (step == Step::Failed) return error;
    Held.inPlace = step == Step::InPlace;
    handle = handleOf(Held.inPlace ? Held.fd : Held.temporary);
    return 0;
}

int replaceHeldFile(const char*, FileHandle held, const std::uint8_t* text, std::size_t size) {
    FileHandle handle = held;
    int error = startReplacement(handle);
    if (error != 0) {
        dropReplacement(held);
        return error;
    }
    if (Held.inPlace) Held.text.assign(text, text + size);
    else error = writeAllAt(Held.temporary, text, size);
    if (error != 0) {
        dropReplacement(held);
        return error;
    }
    return commitReplacement(held);
}

int commitReplacement(FileHandle) {
    int error = 0;
    if (Held.inPlace) error = rewriteInPlace(Held.text);
    else if (Held.temporary >= 0) error = replaceWithTemporaryFile();
    endHeldOutput();
    return error;
}

void dropReplacement(FileHandle) {
    if (Held.temporary >= 0) {
        ::close(Held.temporary);
        removeTemporaryFileNow();
    }
    endHeldOutput();
}

}  // namespace textlib::host
