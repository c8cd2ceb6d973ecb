// The POSIX host (Linux first): the command line, names, opening and
// reading files, the console and the stop. The lock between runs and the
// file sorted onto itself are in host_posix_replace.cpp, the signals in
// host_posix_signals.cpp.
#include "host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "host_posix_internal.h"

namespace textlib::host {

const int NameTooLongError = ENAMETOOLONG;

namespace posix {

// Zero means success to every caller, so a failure with errno at 0 becomes EIO.
int lastError() { return errno != 0 ? errno : EIO; }

// A file the program opens never takes the place of a standard handle that
// was closed when the process started: standard output stays closed, and is
// then reported as such, instead of becoming the input file.
int keepOffStandardHandles(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // Only descriptors 0 to 2 get here. The duplicate is the lowest free one from 3 up, and it
    // needs close-on-exec set again because a plain duplicate would lose it. errno is kept across
    // the close so that a failed fcntl still reports its own reason.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

}  // namespace posix

namespace {

using namespace posix;

// Set by startProcess and read by readCommandTail. Only the pointer is kept, so the argument
// strings must stay in place for the whole run.
int KeptArgc = 0;
char** KeptArgv = nullptr;

// ---- The command line --------------------------------------------------------

bool holdsChar(const char* s, char c) { return std::strchr(s, c) != nullptr; }

bool needsQuotes(const char* arg) {
    // A quote matters here only as the first character; one further in, as in it's, does not by
    // itself call for quoting.
    if (arg[0] == '"' || arg[0] == '\'') return true;
    for (const char* p = arg; *p; ++p) {
        if (isSeparator(static_cast<std::uint8_t>(*p))) return true;
    }
    return false;
}

void appendArgument(std::string& text, const char* arg) {
    if (!text.empty()) text += ' ';
    char quote = 0;
    // The argument is wrapped in a quote character it does not contain, double quotes first: one
    // that begins with " but holds no ' is put between single quotes. When it holds both kinds, no
    // quote fits and it goes in bare; the list kept in CommandText::arguments then lets the
    // tokenizer notice a line that splits differently.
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
        const auto x = static_cast<std::uint8_t>(*a);
        const auto y = static_cast<std::uint8_t>(*b);
        if (upperChar(x) != upperChar(y)) return false;
    }
    // True only when both strings ended together, so a name never matches a longer one that it
    // begins.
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
        // readdir gives entries in no fixed order. Keeping the smallest name makes the choice the
        // same on every run: with "Data" and "data" both present, "DATA" finds "Data".
        const bool first = best.empty() || std::strcmp(e->d_name, best.c_str()) < 0;
        if (first && sameIgnoringCase(e->d_name, component.c_str())) {
            best = e->d_name;
        }
    }
    ::closedir(d);
    return best;
}

}  // namespace

// The name as typed where it exists; otherwise each component that does not
// exist as typed is replaced by its case-insensitive match.
std::string posix::resolveName(const char* typed) {
    std::string name(typed);
    if (exists(name)) return name;
    std::string resolved;
    std::size_t start = 0;
    // The bound is <= so that the empty component after a closing '/' is handled as well. For
    // "IN/a.TXT" with in/A.txt on disk, resolved grows from "in/" to "in/A.txt".
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        std::string component = name.substr(start, slash - start);
        std::string dir = resolved;
        std::string candidate = resolved + component;
        // Empty components (a leading or doubled '/') and the dot names are copied unchanged. A
        // component without a match also stays as typed, so the later open fails on it and reports
        // the error.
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

bool posix::nameLeadsTo(const char* name, int fd) {
    struct stat open;
    struct stat named;
    // A link count of 0 means the open file has lost its last name, so no name can lead to it.
    // Otherwise the name must still reach the same file, with symlinks followed.
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::stat(name, &named) == 0 &&
           sameFile(open, named);
}

bool posix::someCaseLeadsTo(const char* typed, int fd) {
    const std::string name(typed);
    const std::size_t slash = name.rfind('/');
    // The slash stays on the directory part, so that dir plus an entry name is a usable path. A
    // name without a slash leaves dir empty, and the current directory is searched.
    const std::string dir =
        slash == std::string::npos ? "" : resolveName(name.substr(0, slash + 1).c_str());
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool leads = false;
    while (const dirent* e = ::readdir(d)) {
        // Unlike matchEntry, this does not settle for the first name in byte order: when several
        // entries differ only in case, any of them may be the one that leads to the open file.
        if (sameIgnoringCase(e->d_name, last.c_str()) &&
            nameLeadsTo((dir + e->d_name).c_str(), fd)) {
            leads = true;
            break;
        }
    }
    ::closedir(d);
    return leads;
}

int posix::openForReading(const std::string& path, int& fd) {
    fd = keepOffStandardHandles(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) return lastError();
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        // The descriptor is closed already; -1 keeps the caller from using or closing a number
        // that may soon belong to another file.
        fd = -1;
        return EISDIR;
    }
    return 0;
}

int posix::openForWriting(const char* name, int& fd) {
    // There is no O_TRUNC, so an existing file keeps its text after the open; emptying or
    // replacing it is a separate step.
    fd = keepOffStandardHandles(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    return fd < 0 ? lastError() : 0;
}

bool posix::isRegular(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int posix::attributeNames(int fd, std::vector<std::string>& names) {
    std::vector<char> raw;
    names.clear();
    for (ssize_t size;;) {
        size = ::flistxattr(fd, nullptr, 0);
        // A file system without extended attributes counts as a file that has none, which is
        // success with an empty list.
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) return 0;
        if (size <= 0) return size < 0 ? lastError() : 0;
        raw.assign(static_cast<std::size_t>(size), '\0');
        // The first call only asked for the size. The list may change before this one fetches it:
        // a shorter result is trimmed, and a longer one starts the loop again.
        size = ::flistxattr(fd, raw.data(), raw.size());
        if (size >= 0) {
            raw.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE) return lastError();  // ERANGE: the list grew meanwhile
    }
    // The names lie end to end, each closed by a zero byte. For "user.a" and "user.bc" the index
    // goes 0, 7, 15 and stops at the size, 15.
    for (std::size_t i = 0; i < raw.size(); i += std::strlen(raw.data() + i) + 1) {
        names.emplace_back(raw.data() + i);
    }
    return 0;
}

bool posix::attributeValue(int fd, const std::string& name, std::vector<char>& value) {
    for (;;) {
        // Asks for the size, then reads, and starts over if the value grew in between. False
        // covers every other failure, an attribute that has vanished included, and the reason
        // stays in errno.
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) return value.resize(static_cast<std::size_t>(got)), true;
        if (errno != ERANGE) return false;
    }
}

CommandText joinArguments(int argc, const char* const* argv) {
    CommandText line;
    line.rebuilt = true;
    for (int i = 1; i < argc; ++i) {
        // Empty arguments go into neither the text nor the list, so the two stay in step.
        if (argv[i][0] == '\0') continue;
        appendArgument(line.text, argv[i]);
        // The list holds views into argv, not copies; they are valid only as long as those strings
        // are.
        line.arguments.emplace_back(argv[i]);
    }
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
    startSignals();
}

CommandText readCommandTail() { return joinArguments(KeptArgc, KeptArgv); }

int openInputFile(const char* name, FileHandle& handle) {
    int fd = -1;
    // The caller's handle changes only on success. The name is resolved here, so openForReading
    // gets a path it can use as it stands.
    int error = openForReading(resolveName(name), fd);
    if (error == 0) handle = handleOf(fd);
    return error;
}

int checkStandardHandle(StandardStream stream) {
    struct stat st;
    if (::fstat(fdOf(standardHandle(stream)), &st) != 0) return lastError();
    // A directory can be open on standard input although it cannot be read as text, so it is
    // refused here instead of at the first read.
    if (stream == StandardStream::Input && S_ISDIR(st.st_mode)) return EISDIR;
    return 0;
}

bool namesSameFifo(const char* input, const char* output) {
    struct stat in;
    struct stat out;
    // stat looks at both names without opening them, since opening a FIFO can block until its
    // other end is opened. The input name is resolved for case as its later open will do; the
    // output name is taken exactly.
    return ::stat(resolveName(input).c_str(), &in) == 0 && ::stat(output, &out) == 0 &&
           S_ISFIFO(in.st_mode) && S_ISFIFO(out.st_mode) && sameFile(in, out);
}

int regularFileRest(FileHandle input, std::size_t& rest) {
    struct stat st;
    if (::fstat(fdOf(input), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return ENODEV;
    const off_t at = ::lseek(fdOf(input), 0, SEEK_CUR);
    if (at < 0) return lastError();
    // Input may arrive with its offset already moved: a file of 1000 bytes at offset 200 has 800
    // left. An offset at or past the end gives 0, not a negative number turned into a huge size.
    rest = st.st_size > at ? static_cast<std::size_t>(st.st_size - at) : 0;
    return 0;
}

std::uint8_t* takeTextMemory(std::size_t size) {
    // MAP_POPULATE brings the pages in during this one call instead of by a fault at each first
    // touch. A size of 0 makes mmap fail, so the result is then null. The same size has to be
    // handed to releaseTextMemory.
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
}

void releaseTextMemory(std::uint8_t* memory, std::size_t size) { ::munmap(memory, size); }

int readRegularFile(FileHandle input, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    const int fd = fdOf(input);
    // The start offset is noted before reading because the check after the loop measures the file
    // from there.
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) return lastError();
    count = 0;
    while (count < size) {
        ssize_t n = ::read(fd, buffer + count, size - count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        // The file ended before the expected size, for example because it was cut after it was
        // measured; what was read so far stands.
        if (n == 0) break;
        count += static_cast<std::size_t>(n);
    }
    // A cut that raced the read may have shown the text it removed as zeros;
    // the file now holds only what stands before its end.
    struct stat st;
    if (::fstat(fd, &st) != 0) return lastError();
    const off_t kept = st.st_size > start ? st.st_size - start : 0;
    // Count can only shrink here. With start at 0 and 500 bytes read, a file since cut to 300
    // bytes gives 300; one that grew leaves the 500.
    if (static_cast<std::size_t>(kept) < count) count = static_cast<std::size_t>(kept);
    return 0;
}

int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    for (;;) {
        ssize_t n = ::read(fdOf(handle), buffer, size);
        // A count of 0 is success and means the end of the data; only an interrupted call is
        // repeated.
        if (n >= 0) {
            count = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return lastError();
    }
}

namespace {

// One write of Size bytes at Offset, or where the file stands (-1).
int writeOnce(int fd, const std::uint8_t* data, std::size_t size, off_t offset) {
    if (size == 0) return 0;
    ssize_t n;
    do {
        // pwrite writes at the given offset and leaves the descriptor's own position alone, while
        // write goes on from where the last one ended. Both are repeated only when a signal broke
        // in before any byte was taken.
        n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return lastError();
    return static_cast<std::size_t>(n) < size ? ShortWriteError : 0;
}

}  // namespace

int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size) {
    return writeOnce(fdOf(handle), data, size, -1);
}

int posix::writeWholeText(int fd, const std::uint8_t* data, std::size_t size) {
    // Offset 0 makes this overwrite from the file's start wherever its position stands. It does
    // not cut the file, so the tail of a longer old text remains until the length is set
    // separately.
    return writeOnce(fd, data, size, 0);
}

// The lock of a file a run writes ends with its last descriptor.
int closeHandle(FileHandle handle) {
    // EINTR is not repeated: Linux has released the descriptor by then, and a second close could
    // hit a number that was reused.
    if (::close(fdOf(handle)) != 0 && errno != EINTR) return lastError();
    return 0;
}

bool passesEveryWrite(FileHandle handle) { return ::isatty(fdOf(handle)) == 1; }

void stopProcess(const char* line, std::size_t length, int exitCode) {
    // _exit runs no destructors or exit handlers, so the temporary file has to go first. The line
    // is then written straight to the descriptor, past any stream buffer.
    removeTemporaryFile();
    ssize_t ignored = ::write(STDOUT_FILENO, line, length);
    (void)ignored;
    _exit(exitCode);
}

}  // namespace textlib::host
