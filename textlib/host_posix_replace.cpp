// The POSIX host's lock between runs and the file sorted onto itself: the
// lock byte, which output is the input, the new file that takes the held
// file's place with all it had, and the safe rewrite in place.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_posix_internal.h"

namespace textlib::host {

namespace {

using namespace posix;

// ---- The lock ----------------------------------------------------------------

// The byte the runs lock, far past any data, so that another program's lock
// on the text never meets it (the Windows build locks the same byte).
constexpr off_t LockByte = 0x7FFFFFFFFFFFFFFE;
constexpr long LongestWaitMs = 5000;

// Milliseconds on a clock that only goes forward.
long long clockMs() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// One try at the lock byte (Type F_RDLCK, F_WRLCK or F_UNLCK): 0, EAGAIN
// while another run holds it, or the error that says it cannot be had. A
// system without open-file-description locks locks the whole file instead.
int tryLock(int fd, short type) {
    struct flock lock = {
        .l_type = type, .l_whence = SEEK_SET, .l_start = LockByte, .l_len = 1, .l_pid = 0};
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return EAGAIN;
    if (errno != EINVAL) return lastError();
    const int operation = type == F_RDLCK ? LOCK_SH : type == F_WRLCK ? LOCK_EX : LOCK_UN;
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    return errno == EWOULDBLOCK ? EAGAIN : lastError();
}

// The lock of Type on Fd, waiting for another run until the clock shows
// Deadline, with short pauses that grow. A file that keeps no locks (or a
// descriptor that cannot take this kind) cannot keep runs apart, but still
// lets one run sort.
int waitForLock(int fd, short type, long long deadline) {
    long pauseMs = 1;
    for (;;) {
        const int error = tryLock(fd, type);
        if (error != EAGAIN) return 0;
        if (clockMs() >= deadline) return FileInUseError;
        const timespec pause{0, pauseMs * 1000000};
        ::nanosleep(&pause, nullptr);  // a signal that cuts it short only shortens a pause
        pauseMs = std::min(pauseMs * 2, 50L);
    }
}

// Whether the output open on Output is the file open on Input (-1: none).
// A character device never is; a FIFO as its own output would wait on
// itself.
int compareWithInput(int input, int output, bool& same) {
    struct stat in;
    struct stat out;
    same = false;
    if (::fstat(output, &out) != 0) return lastError();
    if (input < 0) return 0;
    if (::fstat(input, &in) != 0) return lastError();
    if (!sameFile(in, out) || S_ISCHR(out.st_mode)) return 0;
    if (S_ISFIFO(out.st_mode)) return EINVAL;
    same = S_ISREG(out.st_mode);
    return 0;
}

// Locks Output, the file open on Input too, for the run. While the name
// leads to another file (another run's result took its place), or the two
// opened again are not one file, both are opened again by Name.
int holdOwnOutput(const char* name, FileHandle& input, int& output) {
    const long long deadline = clockMs() + LongestWaitMs;
    for (bool same = true;;) {
        int error = same ? waitForLock(output, F_WRLCK, deadline) : 0;
        if (error != 0 || (same && nameLeadsTo(name, output))) return error;
        if (clockMs() >= deadline) return FileInUseError;
        ::close(output);
        int again = -1;
        error = openForWriting(name, output);
        if (error == 0) error = openForReading(name, again);
        if (error != 0) return error;
        if (fdOf(input) > STDERR_FILENO) ::close(fdOf(input));
        input = handleOf(again);
        error = compareWithInput(again, output, same);
        if (error != 0) return error;
    }
}

// ---- One step of a replacement -------------------------------------------------

// A step of putting the text in the held file's place is done, refused (no
// new file can take that place, so the file is rewritten in place instead)
// or failed with Error, which leaves the file as it was.
enum class Outcome { Done, Refused, Failed };
struct Step {
    Outcome outcome = Outcome::Done;
    int error = 0;
};
constexpr Step Done{};
constexpr Step Refusal{Outcome::Refused, 0};

// The errors that mean the new file cannot be made, carry what the old one
// has, or be renamed over it.
constexpr int RefusingErrors[] = {EACCES, EPERM,        EROFS,   ENOTSUP, EOPNOTSUPP,
                                  EINVAL, ENAMETOOLONG, ENOTDIR, EXDEV,   EBUSY};

Step outcomeOf(int error) {
    if (error == 0) return Done;
    const bool refused = std::find(std::begin(RefusingErrors), std::end(RefusingErrors), error) !=
                         std::end(RefusingErrors);
    return Step{refused ? Outcome::Refused : Outcome::Failed, error};
}

// Of a system call's result.
Step stepOf(int result) { return result >= 0 ? Done : outcomeOf(lastError()); }

bool done(const Step& step) { return step.outcome == Outcome::Done; }

// The held file and what replaces it, for the one call of replaceHeldFile.
struct Replacement {
    int file = -1;  // the held file, locked
    struct stat old {};
    const std::uint8_t* text = nullptr;
    std::size_t size = 0;
    int directory = -1;  // the real file's directory (symlinks resolved)
    std::string base;    // the real file's name in it
    int temporary = -1;
    std::string temporaryName;
};

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- Extended attributes ---------------------------------------------------------

constexpr const char* AccessAcl = "system.posix_acl_access";
constexpr const char* Capability = "security.capability";

// The attribute Name of From on To, unless To has it already.
Step copyAttribute(int from, int to, const std::string& name) {
    std::vector<char> value;
    std::vector<char> present;
    if (!attributeValue(from, name, value)) return Done;  // not readable here
    if (attributeValue(to, name, present) && present == value) return Done;
    Step step = stepOf(::fsetxattr(to, name.c_str(), value.data(), value.size(), 0));
    // Only a process that may set capabilities carries them; for any other
    // they are lost on either route, as every write of the file drops them.
    if (name == Capability && step.outcome == Outcome::Refused) return Done;
    return step;
}

// The extended attributes of the held file the process can read on the new
// one, the access ACL first, and none that the held file lacks (a default
// ACL the new file inherited from its directory).
Step carryAttributes(const Replacement& r) {
    std::vector<std::string> names;
    std::vector<std::string> inherited;
    Step step = outcomeOf(attributeNames(r.file, names));
    if (done(step)) step = outcomeOf(attributeNames(r.temporary, inherited));
    for (const std::string& name : inherited) {
        if (!done(step) || listed(names, name)) continue;
        step = stepOf(::fremovexattr(r.temporary, name.c_str()));
    }
    std::stable_partition(names.begin(), names.end(), [](auto& name) { return name == AccessAcl; });
    for (const std::string& name : names) {
        if (done(step)) step = copyAttribute(r.file, r.temporary, name);
    }
    return step;
}

// Whether the new file has exactly the held file's owner, group, mode and
// readable attributes: the system may leave one out without a word (a
// set-group-id bit for a group the process is not in).
Step checkCarried(const Replacement& r) {
    struct stat made;
    if (::fstat(r.temporary, &made) != 0) return stepOf(-1);
    if (made.st_uid != r.old.st_uid || made.st_gid != r.old.st_gid ||
        (made.st_mode & 07777) != (r.old.st_mode & 07777)) {
        return Refusal;
    }
    std::vector<std::string> names;
    std::vector<std::string> carried;
    Step step = outcomeOf(attributeNames(r.file, names));
    if (done(step)) step = outcomeOf(attributeNames(r.temporary, carried));
    std::vector<char> want;
    std::vector<char> have;
    for (const std::string& name : names) {
        if (!done(step) || !attributeValue(r.file, name, want)) continue;
        if (name == Capability && !listed(carried, name)) continue;  // could not be set
        if (!attributeValue(r.temporary, name, have) || have != want) step = Refusal;
    }
    return step;
}

// Owner and group first, as changing them drops set-id bits and
// capabilities; then the attributes, the access ACL first, which only
// narrow what the owner-only new file admits; the permission bits last, so
// that at no moment does the new file admit anyone the old one did not.
Step carryMetadata(const Replacement& r) {
    Step step = stepOf(::fchown(r.temporary, r.old.st_uid, r.old.st_gid));
    if (done(step)) step = carryAttributes(r);
    if (done(step)) step = stepOf(::fchmod(r.temporary, r.old.st_mode & 07777));
    if (done(step)) step = checkCarried(r);
    return step;
}

// ---- The new file beside the held one ------------------------------------------

// The real file's directory, opened once so that no later change of the
// path leads elsewhere, and its name there. Refused for a file with other
// links (they would part), a name that no longer leads to the held file or
// is too long to resolve, and an append-only or immutable directory, where
// a new file could never be removed.
Step findPlace(const char* name, Replacement& r) {
    if (r.old.st_nlink != 1) return Refusal;
    char* real = ::realpath(name, nullptr);
    if (!real) return Refusal;
    const std::string path(real);
    std::free(real);
    const std::size_t slash = path.rfind('/');
    r.base = path.substr(slash + 1);
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    r.directory = keepOffStandardHandles(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (r.directory < 0) return stepOf(-1);
    struct stat named;
    if (::fstatat(r.directory, r.base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(named, r.old)) {
        return Refusal;
    }
    int flags = 0;
    if (::ioctl(r.directory, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        return Refusal;
    }
    return Done;
}

// Six letters and digits, as hard to guess as the system can make them.
std::string randomLetters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long bits = static_cast<unsigned long long>(now.tv_nsec) ^ ::getpid();
    (void)::getrandom(&bits, sizeof bits, GRND_NONBLOCK);
    constexpr unsigned count = sizeof letters - 1;
    std::string text;
    for (int i = 0; i < 6; ++i, bits /= count) text += letters[bits % count];
    return text;
}

// ".NAME.XXXXXX" beside the real file, made by this run alone (never through
// a symlink or over a file that exists), for the process alone; noted for
// the signal handlers as it comes to be.
Step makeTemporaryFile(Replacement& r) {
    const std::string prefix = "." + r.base.substr(0, NAME_MAX - 8) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomLetters();
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        SignalHold hold = holdSignals();
        const int fd = ::openat(r.directory, name.c_str(), flags, 0600);
        const int error = errno;
        if (fd >= 0) noteTemporaryFile(r.directory, name.c_str());
        releaseSignals(hold);
        if (fd >= 0) {
            r.temporaryName = name;
            r.temporary = keepOffStandardHandles(fd);
            return stepOf(r.temporary);
        }
        errno = error;
        if (error != EEXIST) return stepOf(-1);
    }
    return Step{Outcome::Failed, EEXIST};
}

Step renameOverHeldFile(const Replacement& r) {
    SignalHold hold = holdSignals();
    const Step step =
        stepOf(::renameat(r.directory, r.temporaryName.c_str(), r.directory, r.base.c_str()));
    if (done(step)) forgetTemporaryFile();  // it is the real file now
    releaseSignals(hold);
    return step;
}

// The whole text in a new file that then gets the held file's metadata and,
// on disk, its name; the directory then flushed too. On any other outcome
// no new file is left.
Step replaceWithNewFile(Replacement& r) {
    Step step = makeTemporaryFile(r);
    if (done(step)) {
        const int error = writeWholeText(r.temporary, r.text, r.size);
        if (error != 0) step = Step{Outcome::Failed, error};  // no room: in place has none either
    }
    if (done(step)) step = carryMetadata(r);
    if (done(step)) step = stepOf(::fsync(r.temporary));
    if (r.temporary >= 0 && ::close(r.temporary) != 0 && done(step)) step = stepOf(-1);
    if (done(step)) step = renameOverHeldFile(r);
    if (done(step)) (void)::fsync(r.directory);
    else removeTemporaryFile();
    return step;
}

// ---- The rewrite in place ----------------------------------------------------

// Room for Size bytes in File, or an error with nothing changed: within
// the file-size limit, reserved where the file system can, else checked
// against its free room.
int reserveRoom(int file, std::size_t size) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size > limit.rlim_cur) {
        return EFBIG;
    }
    if (size == 0) return 0;
    if (::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return lastError();
    struct stat st;
    struct statvfs fs;
    if (::fstat(file, &st) != 0 || ::fstatvfs(file, &fs) != 0) return lastError();
    const unsigned long long have = static_cast<unsigned long long>(st.st_blocks) * 512;
    const unsigned long long room = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return size > have && size - have > room ? ENOSPC : 0;
}

// What a write or a reservation drops: the set-id bits (for a process
// without the right to keep them) and the capabilities. Set back where the
// process may.
void setBackWhatTheWriteCleared(const Replacement& r, const std::vector<char>* capability) {
    struct stat now;
    if (::fstat(r.file, &now) == 0 && (now.st_mode & 07777) != (r.old.st_mode & 07777)) {
        (void)::fchmod(r.file, r.old.st_mode & 07777);
    }
    if (capability) {
        (void)::fsetxattr(r.file, Capability, capability->data(), capability->size(), 0);
    }
}

// The text over the held file from its start, cut to its length and on
// disk, with every signal held off until it is done.
int rewriteInPlace(const Replacement& r) {
    if (r.old.st_nlink == 0) return ENOENT;  // its text would go nowhere
    // Read first: the reservation drops it already, also one that fails.
    std::vector<char> capability;
    const bool capable = attributeValue(r.file, Capability, capability);
    SignalHold hold = holdSignals();
    int error = reserveRoom(r.file, r.size);
    if (error == 0) error = writeWholeText(r.file, r.text, r.size);
    if (error == 0 && ::ftruncate(r.file, static_cast<off_t>(r.size)) != 0) error = lastError();
    setBackWhatTheWriteCleared(r, capable ? &capability : nullptr);
    if (error == 0 && ::fsync(r.file) != 0) error = lastError();
    releaseSignals(hold);
    return error;
}

}  // namespace

int lockInput(const char* name, FileHandle& input) {
    const long long deadline = clockMs() + LongestWaitMs;
    for (;;) {
        if (!isRegular(fdOf(input))) return 0;
        int error = waitForLock(fdOf(input), F_RDLCK, deadline);
        if (error != 0 || !name) return error;
        const std::string path = resolveName(name);
        if (nameLeadsTo(path.c_str(), fdOf(input)) || someCaseLeadsTo(name, fdOf(input))) return 0;
        // Another run's result took the name: read that, within the wait.
        if (clockMs() >= deadline) return FileInUseError;
        int again = -1;
        if (error = openForReading(path, again); error != 0) return error;
        ::close(fdOf(input));
        input = handleOf(again);
    }
}

void unlockInput(FileHandle input) { (void)tryLock(fdOf(input), F_UNLCK); }

int openOutputFile(const char* name, FileHandle& input, FileHandle& output, bool& held) {
    held = false;
    int fd = -1;
    int error = openForWriting(name, fd);
    if (error != 0) return error;
    bool same = false;
    error = compareWithInput(input == NoFile ? -1 : fdOf(input), fd, same);
    if (error == 0 && same) error = holdOwnOutput(name, input, fd);
    if (error != 0) {
        if (fd >= 0) ::close(fd);
        return error;
    }
    output = handleOf(fd);
    held = same;
    return 0;
}

int startOutput(const char* name, FileHandle& output) {
    const long long deadline = clockMs() + LongestWaitMs;
    for (;;) {
        const int fd = fdOf(output);
        if (!name || !isRegular(fd)) return 0;
        int error = waitForLock(fd, F_WRLCK, deadline);
        if (error != 0) return error;
        if (nameLeadsTo(name, fd)) return ::ftruncate(fd, 0) == 0 ? 0 : lastError();
        // Another run's result took the name: write that file, within the wait.
        if (clockMs() >= deadline) return FileInUseError;
        int again = -1;
        if (error = openForWriting(name, again); error != 0) return error;
        ::close(fd);
        output = handleOf(again);
    }
}

int replaceHeldFile(const char* name, FileHandle held, const std::uint8_t* text, std::size_t size) {
    Replacement r;
    r.file = fdOf(held);
    r.text = text;
    r.size = size;
    int error = ::fstat(r.file, &r.old) != 0 ? lastError() : 0;
    Step step = error == 0 ? findPlace(name, r) : Step{Outcome::Failed, error};
    if (done(step)) step = replaceWithNewFile(r);
    error = step.error;
    if (step.outcome == Outcome::Refused) error = rewriteInPlace(r);
    if (r.directory >= 0) ::close(r.directory);
    ::close(r.file);  // and with it the lock: a run that waits may go on
    return error;
}

}  // namespace textlib::host
