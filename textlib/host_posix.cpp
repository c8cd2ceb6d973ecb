// The host layer on POSIX systems (Linux first): descriptors, errno, the
// system's own names and the view of a regular input. The output that is
// its own input, and the signals that guard it, are in
// host_posix_own_output.cpp.
#include "host_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bounded_string.h"
#include "host_posix_parts.h"

namespace textlib::host {

const int NameTooLongError = ENAMETOOLONG;

namespace posix {

volatile int UnemptiedOutput = -1;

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

}  // namespace posix

namespace {

using namespace posix;

int KeptArgc = 0;
char** KeptArgv = nullptr;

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

// ---- Outputs -----------------------------------------------------------------

int emptyFile(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return lastError();
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return lastError();
    return 0;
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
    startSignalHandling();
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

int openOutputFile(const char* name, FileHandle& input, FileHandle& output, bool& held) {
    held = false;
    int fd = keepOffStandardHandles(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd < 0) return lastError();
    int error = holdIfInput(fd, input == NoFile ? -1 : fdOf(input), name, held);
    if (error != 0) {
        ::close(fd);
        held = false;
        return error;
    }
    output = handleOf(fd);
    return 0;
}

int startOutput(const char*, FileHandle& output) { return emptyFile(fdOf(output)); }

bool namesSameFifo(const char* input, const char* output) {
    struct stat in;
    struct stat out;
    if (::stat(resolveName(input).c_str(), &in) != 0 || ::stat(output, &out) != 0) return false;
    return S_ISFIFO(in.st_mode) && S_ISFIFO(out.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

int regularFileRest(FileHandle input, std::size_t& rest) {
    struct stat st;
    if (::fstat(fdOf(input), &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return ENODEV;
    off_t at = ::lseek(fdOf(input), 0, SEEK_CUR);
    if (at < 0) return lastError();
    rest = st.st_size > at ? static_cast<std::size_t>(st.st_size - at) : 0;
    return 0;
}

std::uint8_t* takeTextMemory(std::size_t size) {
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(memory);
}

void releaseTextMemory(std::uint8_t* memory, std::size_t size) { ::munmap(memory, size); }

int readRegularFile(FileHandle input, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    const int fd = fdOf(input);
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start < 0) return lastError();
    count = 0;
    while (count < size) {
        ssize_t n = ::read(fd, buffer + count, size - count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) break;
        count += static_cast<std::size_t>(n);
    }
    // A cut that raced the read may have shown the text it removed as zeros;
    // the file now holds only what stands before its end.
    struct stat st;
    if (::fstat(fd, &st) != 0) return lastError();
    const off_t kept = st.st_size > start ? st.st_size - start : 0;
    if (static_cast<std::size_t>(kept) < count) count = static_cast<std::size_t>(kept);
    return 0;
}

int lockInput(const char*, FileHandle&) { return 0; }
void unlockInput(FileHandle) {}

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
    if (gatheredInPlace(fd, data, size)) return 0;
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return lastError();
    return static_cast<std::size_t>(n) < size ? ShortWriteError : 0;
}

int closeHandle(FileHandle handle) {
    const int fd = fdOf(handle);
    int error = 0;
    if (::close(fd) != 0 && errno != EINTR) error = lastError();
    return error;
}

bool passesEveryWrite(FileHandle handle) { return ::isatty(fdOf(handle)) == 1; }

void stopProcess(const char* line, std::size_t length, int exitCode) {
    removeTemporaryFileNow();
    ssize_t ignored = ::write(STDOUT_FILENO, line, length);
    (void)ignored;
    _exit(exitCode);
}

}  // namespace textlib::host

