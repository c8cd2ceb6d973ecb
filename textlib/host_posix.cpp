// The host layer on POSIX systems (Linux first): descriptors, errno, signals.
#include "host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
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

#include "bounded_string.h"

namespace textlib::host {

const int NameTooLongError = ENAMETOOLONG;

namespace {

constexpr int MostArguments = 10;

int KeptArgc = 0;
char** KeptArgv = nullptr;

int fdOf(FileHandle handle) { return static_cast<int>(handle); }
FileHandle handleOf(int fd) { return FileHandle(fd); }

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

// A named output that is not the input, until it is emptied: only once the
// input was read whole, so that a pipe fed from the very file loses nothing.
// A run that ends before that leaves it empty, as a run that emptied it
// at the open would.
volatile int UnemptiedOutput = -1;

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
    if (UnemptiedOutput >= 0) (void)::ftruncate(UnemptiedOutput, 0);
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

void catchEndingSignals() {
    for (int s : EndingSignals) catchUnlessIgnored(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) catchUnlessIgnored(s);
    // A file-size limit makes the write fail, which the run reports.
    ::signal(SIGXFSZ, SIG_IGN);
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

void removeTemporaryFileHeld() {
    SignalHold hold = holdSignals();
    removeTemporaryFile();
    releaseSignals(hold);
}

// ---- The command line --------------------------------------------------------

bool holdsChar(const char* s, char c) { return std::strchr(s, c) != nullptr; }

bool needsQuotes(const char* arg) {
    if (arg[0] == '"' || arg[0] == '\'') return true;
    for (const char* p = arg; *p; ++p) {
        if (isSeparator(static_cast<std::uint8_t>(*p))) return true;
    }
    return false;
}

void appendArgument(std::string& text, const char* arg) {
    if (!text.empty()) text += ' ';
    char quote = 0;
    if (needsQuotes(arg)) {
        if (!holdsChar(arg, '"')) quote = '"';
        else if (!holdsChar(arg, '\'')) quote = '\'';
    }
    if (quote) text += quote;
    text += arg;
    if (quote) text += quote;
}

// ---- Names -------------------------------------------------------------------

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

// ---- Outputs -----------------------------------------------------------------


int emptyFile(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return lastError();
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return lastError();
    return 0;
}

int emptyPendingOutput(int fd) {
    if (fd < 0 || fd != UnemptiedOutput) return 0;
    UnemptiedOutput = -1;
    return emptyFile(fd);
}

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
        removeTemporaryFileHeld();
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
        removeTemporaryFileHeld();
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
    removeTemporaryFileHeld();
    return error;
}

// ---- The mapped input ---------------------------------------------------------

// A regular input read in place. When another process cuts the file short,
// a read of a page that lies wholly beyond its new end raises SIGBUS (so
// does a device error under the view). The handler lays zero pages over the
// view from that page on, notes the loss and returns, so the read goes on
// over zeros and the run then fails as a read. Any other SIGBUS goes to the
// handler that was there before (a sanitizer's), else ends the process as
// it would have.
constexpr off_t MostMappedSize = off_t(8) << 20;

std::uint8_t* MapBase = nullptr;
std::size_t MapLength = 0;  // whole pages
std::size_t PageSize = 0;
off_t MappedSize = 0;
int MappedFd = -1;
volatile sig_atomic_t MappedTextLost = 0;
struct sigaction FaultBefore {};
bool FaultHandlerSet = false;

bool withinMap(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return MapBase && p >= MapBase && p < MapBase + MapLength;
}

void onBusFault(int signal, siginfo_t* info, void* context) {
    const int error = errno;
    if (info->si_code == BUS_ADRERR && withinMap(info->si_addr)) {
        const std::size_t page = static_cast<std::size_t>(static_cast<std::uint8_t*>(info->si_addr) - MapBase) / PageSize;
        std::uint8_t* from = MapBase + page * PageSize;
        void* zeros = ::mmap(from, static_cast<std::size_t>(MapBase + MapLength - from), PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        errno = error;
        if (zeros != MAP_FAILED) {
            MappedTextLost = 1;
            return;
        }
    }
    if (FaultBefore.sa_flags & SA_SIGINFO) return FaultBefore.sa_sigaction(signal, info, context);
    if (FaultBefore.sa_handler != SIG_DFL && FaultBefore.sa_handler != SIG_IGN) return FaultBefore.sa_handler(signal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // acts once the handler returns
}

void catchBusFaults() {
    if (FaultHandlerSet) return;
    struct sigaction action {};
    action.sa_sigaction = onBusFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    FaultHandlerSet = ::sigaction(SIGBUS, &action, &FaultBefore) == 0;
}

}  // namespace

CommandText joinArguments(int argc, const char* const* argv) {
    CommandText line;
    line.rebuilt = true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '\0') continue;
        appendArgument(line.text, argv[i]);
        line.arguments.emplace_back(argv[i]);
    }
    line.tooManyArguments = line.arguments.size() > MostArguments;
    return line;
}

FileHandle standardHandle(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return handleOf(STDIN_FILENO);
        case StandardStream::Output: return handleOf(STDOUT_FILENO);
        case StandardStream::Console: break;
    }
    return handleOf(STDERR_FILENO);
}

void startProcess(int argc, char** argv) {
    KeptArgc = argc;
    KeptArgv = argv;
    catchEndingSignals();
}

CommandText readCommandTail() { return joinArguments(KeptArgc, KeptArgv); }

int openInputFile(const char* name, FileHandle& handle) {
    std::string path = resolveName(name);
    int fd = keepOffStandardHandles(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return lastError();
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    handle = handleOf(fd);
    return 0;
}

int checkStandardHandle(StandardStream stream) {
    struct stat st;
    if (::fstat(fdOf(standardHandle(stream)), &st) != 0) return lastError();
    if (stream == StandardStream::Input && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

int createOutputFile(const char* name, FileHandle input, FileHandle& handle, bool& held) {
    held = false;
    int fd = keepOffStandardHandles(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd < 0) return lastError();
    struct stat output;
    int error = ::fstat(fd, &output) != 0 ? lastError() : 0;
    if (error == 0 && input != NoFile) error = compareWithInput(fdOf(input), output, held);
    if (error == 0 && held) error = holdOutput(fd, name);
    if (error == 0 && !held && input == NoFile) error = emptyFile(fd);
    if (error != 0) {
        ::close(fd);
        held = false;
        return error;
    }
    if (!held && input != NoFile) UnemptiedOutput = fd;
    handle = handleOf(fd);
    return 0;
}

int startOutput(FileHandle handle) { return emptyPendingOutput(fdOf(handle)); }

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
        removeTemporaryFileHeld();
    }
    endHeldOutput();
}

int mapInput(FileHandle input, FileHandle output, const std::uint8_t*& data, std::size_t& size) {
    const int fd = fdOf(input);
    struct stat in;
    struct stat out;
    if (MapBase || ::fstat(fd, &in) != 0) return EINVAL;
    if (!S_ISREG(in.st_mode) || in.st_size == 0 || in.st_size > MostMappedSize) return ENODEV;
    if (::lseek(fd, 0, SEEK_CUR) != 0) return ESPIPE;
    // Text written over the file while its lines still stand in the view
    // would change them.
    if (output != NoFile && (::fstat(fdOf(output), &out) != 0 || sameFile(in, out))) return EINVAL;
    catchBusFaults();
    if (!FaultHandlerSet) return ENOTSUP;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(in.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) return lastError();
    PageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    MapLength = (static_cast<std::size_t>(in.st_size) + PageSize - 1) / PageSize * PageSize;
    MappedSize = in.st_size;
    MappedFd = fd;
    MappedTextLost = 0;
    MapBase = static_cast<std::uint8_t*>(view);
    data = MapBase;
    size = static_cast<std::size_t>(in.st_size);
    return 0;
}

void unmapInput() {
    if (!MapBase) return;
    ::munmap(MapBase, MapLength);
    // As a read to the end would leave it, for whoever shares the descriptor.
    (void)::lseek(MappedFd, MappedSize, SEEK_SET);
    MapBase = nullptr;
    MappedFd = -1;
}

bool inputShrank(bool measure) {
    struct stat st;
    if (measure && MapBase && !MappedTextLost && (::fstat(MappedFd, &st) != 0 || st.st_size < MappedSize)) {
        MappedTextLost = 1;
    }
    return MappedTextLost != 0;
}

int emptyOutput(FileHandle handle) {
    const int fd = fdOf(handle);
    if (fd == UnemptiedOutput) UnemptiedOutput = -1;
    return emptyFile(fd);
}

int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    for (;;) {
        ssize_t n = ::read(fdOf(handle), buffer, size);
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return lastError();
    }
}

int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int fd = fdOf(handle);
    if (fd == Held.fd && Held.inPlace) {  // gathered for the rewrite in place
        Held.text.insert(Held.text.end(), data, data + size);
        return 0;
    }
    if (int error = emptyPendingOutput(fd); error != 0) return error;
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return lastError();
    return static_cast<std::size_t>(n) < size ? ShortWriteError : 0;
}

int closeHandle(FileHandle handle) {
    const int fd = fdOf(handle);
    int error = emptyPendingOutput(fd);
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = lastError();
    return error;
}

bool isCharacterDevice(FileHandle handle) {
    struct stat st;
    return ::fstat(fdOf(handle), &st) == 0 && S_ISCHR(st.st_mode);
}

void stopProcess(const char* line, std::size_t length, int exitCode) {
    (void)emptyPendingOutput(UnemptiedOutput);
    removeTemporaryFileHeld();
    ssize_t ignored = ::write(STDOUT_FILENO, line, length);
    (void)ignored;
    _exit(exitCode);
}

}  // namespace textlib::host
