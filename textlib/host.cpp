/*
 * Implements file, argument and stop services directly on POSIX calls. Process arguments are kept
 * at the start and joined later into one command line, so startProcess has to run before
 * readCommandTail. Input names pass through a lookup that forgives wrong case, while output names
 * are used exactly as given. Calls that can fail return 0 or an error number, and the caller's
 * handle is set only on success. An output that turns out to be the open input keeps its text
 * until startReplacement empties it.
 */
#include "host.h"

#include "argument_join.h"
#include "bounded_string.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace textlib::host {

const int NameTooLongError = ENAMETOOLONG;

namespace {

int KeptArgc = 0;
char** KeptArgv = nullptr;

// Uses _exit because a signal handler may only make async-signal-safe calls; no buffers are
// flushed and no exit handlers run.
void onBreak(int) { _exit(255); }

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (upperChar(static_cast<std::uint8_t>(*a)) != upperChar(static_cast<std::uint8_t>(*b))) return false;
    }
    // The loop stops at the shorter string's end, so this is true only when both ended together:
    // "AB" against "ABC" compares the terminator with 'C' and fails.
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
    // The bound is <= so that a name ending in '/' gets one last empty component, which is kept as
    // it is. With data/List.txt on disk, "DATA/list.txt" first resolves to "data/", then to
    // "data/List.txt".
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

// Callers read 0 as success, so a failure that left errno at 0 is given as EIO.
int lastError() { return errno != 0 ? errno : EIO; }

// A file the program opens never takes the place of a standard handle that
// was closed when the process started: standard output stays closed, and is
// then reported as such, instead of becoming the input file.
int keepOffStandardHandles(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // Takes the lowest free descriptor from 3 up. The close that follows may change errno, so the
    // result of fcntl is saved around it.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

void putHex4(char* out, std::uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    // Fills from the right, lowest four bits first, so leading zeros are kept: 0x2B gives "002B".
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
}

}  // namespace

void startProcess(int argc, char** argv) {
    KeptArgc = argc;
    KeptArgv = argv;
    struct sigaction action {};
    action.sa_handler = onBreak;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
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
    struct stat input;
    struct stat output;
    // Device and inode are compared instead of names, so a link or another spelling of the input
    // is recognised too. This has to be settled before the open below, because O_TRUNC would wipe
    // input that may still be unread.
    held = inputHandle >= 0 && ::fstat(inputHandle, &input) == 0 && ::stat(name, &output) == 0 &&
           S_ISREG(output.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (held ? 0 : O_TRUNC);
    int fd = keepOffStandardHandles(::open(name, flags, 0666));
    if (fd < 0) return lastError();
    handle = fd;
    return 0;
}

int startReplacement(int& handle) {
    // Cutting the file does not move its offset; without the seek, later writes could begin past
    // the start and leave a gap of zeros.
    if (::ftruncate(handle, 0) != 0 || ::lseek(handle, 0, SEEK_SET) < 0) return lastError();
    return 0;
}

int commitReplacement(int handle) { return closeHandle(handle); }

void dropReplacement(int handle) { closeHandle(handle); }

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
    // A write that took only part of the data is reported and not continued.
    return static_cast<std::size_t>(n) < size ? ShortWriteError : 0;
}

int closeHandle(int handle) {
    if (::close(handle) != 0 && errno != EINTR) return lastError();
    return 0;
}

bool isTerminal(int handle) { return ::isatty(handle) == 1; }

void runtimeStop(int errorNumber, std::uint32_t site) {
    char line[64];
    std::memcpy(line, "Runtime error ", 14);
    // Keeps the number to three digits, as the line has fixed columns. Error 7 at site 0x00120034
    // gives "Runtime error 007 at 0012:0034." plus CR LF, 33 bytes in all.
    int n = errorNumber % 1000;
    line[14] = static_cast<char>('0' + n / 100);
    line[15] = static_cast<char>('0' + n / 10 % 10);
    line[16] = static_cast<char>('0' + n % 10);
    std::memcpy(line + 17, " at ", 4);
    std::uint32_t code = site;
    putHex4(line + 21, code >> 16);
    line[25] = ':';
    putHex4(line + 26, code & 0xFFFF);
    std::memcpy(line + 30, ".\r\n", 3);
    ssize_t ignored = ::write(StandardOutput, line, 33);
    (void)ignored;
    _exit(errorNumber);
}

}  // namespace textlib::host
