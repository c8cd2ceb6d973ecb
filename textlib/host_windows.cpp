// The host layer on Windows: the command line, names, opening, reading and
// writing files, which file a handle holds, and the console. The Win32 API, never the C run-time's
// file calls, so no text-mode translation can creep in. Error numbers are
// the GetLastError codes of the failed calls (2 file not found, 3 path not
// found, 5 access denied, 6 invalid handle, ...). The break is in
// host_windows_signals.cpp, the lock and the held file in
// host_windows_replace.cpp.
#include "host.h"

#include <windows.h>
#include <aclapi.h>

#include <cstring>

#include "host_windows_internal.h"

namespace textlib::host {

const int NameTooLongError = ERROR_FILENAME_EXCED_RANGE;

namespace windows {

bool isDirectory(HANDLE h) {
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

bool isStandardHandle(HANDLE h) {
    return h == GetStdHandle(STD_INPUT_HANDLE) || h == GetStdHandle(STD_OUTPUT_HANDLE) ||
           h == GetStdHandle(STD_ERROR_HANDLE);
}

namespace {

// The file just opened on H is no file this open may take: closed, and
// refused as the system refuses what it may not open.
int refuse(HANDLE& h) {
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    return ERROR_ACCESS_DENIED;
}

// Files that an open for writing would refuse: read-only, also where the
// system would let this process open it for writing (wine run by root).
bool isReadOnly(HANDLE h) {
    FILE_BASIC_INFO info;
    return GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Whether the file's access rules let the running user write its data,
// asked without opening it for writing. Where the system cannot tell (a
// volume without access rules), the open for writing will.
bool userMayWrite(HANDLE h) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return true;
    }
    BOOL granted = TRUE;
    HANDLE process = nullptr;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process) &&
        DuplicateToken(process, SecurityImpersonation, &token)) {
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                   FILE_ALL_ACCESS};
        PRIVILEGE_SET privileges;
        DWORD privilegesSize = sizeof privileges;
        DWORD access = 0;
        if (!AccessCheck(descriptor, token, FILE_WRITE_DATA, &mapping, &privileges, &privilegesSize,
                         &access, &granted)) {
            granted = TRUE;
        }
    }
    if (token) CloseHandle(token);
    if (process) CloseHandle(process);
    LocalFree(descriptor);
    return granted != FALSE;
}

// Whether the file open on H by Name may be written: its access rules
// say so, or where they say no, the system grants it all the same (a
// privilege; wine run by root), as an open for writing, closed at once,
// shows.
bool mayWrite(const char* name, HANDLE h) {
    if (userMayWrite(h)) return true;
    HANDLE writing = CreateFileA(name, GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!isOpen(writing)) return GetLastError() != ERROR_ACCESS_DENIED;
    CloseHandle(writing);
    return true;
}

}  // namespace

// The system matches the case of names itself.
int openForReading(const char* name, HANDLE& h) {
    h = CreateFileA(name, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (!isOpen(h)) return lastError();
    return isDirectory(h) ? refuse(h) : 0;
}

// A device has nothing to keep (and CON opened for reading is the
// keyboard).
int openOutputName(const char* name, HANDLE& h) {
    h = CreateFileA(name, GENERIC_READ, ShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (!isOpen(h)) return lastError();
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        h = CreateFileA(name, GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        return isOpen(h) ? 0 : lastError();
    }
    return isDirectory(h) || isReadOnly(h) || !mayWrite(name, h) ? refuse(h) : 0;
}

FileIdentity identityOf(HANDLE h) {
    FileIdentity id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        id.known = id.volumeKnown = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.links = info.nNumberOfLinks;
        id.attributes = info.dwFileAttributes;
        return id;
    }
    FILE_ID_INFO fileId;
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &fileId, sizeof fileId) &&
        GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        id.known = true;
        std::memcpy(&id.index, fileId.FileId.Identifier, sizeof id.index);
        id.links = standard.NumberOfLinks;
        id.attributes = FILE_ATTRIBUTE_NORMAL;
    }
    return id;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.index != b.index) return false;
    return !a.volumeKnown || !b.volumeKnown || a.volume == b.volume;
}

bool onDisk(HANDLE h) { return isOpen(h) && GetFileType(h) == FILE_TYPE_DISK; }

bool stillNamed(const char* name, HANDLE h) {
    HANDLE now = CreateFileA(name, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(now)) return false;
    const bool same = sameFile(identityOf(now), identityOf(h));
    CloseHandle(now);
    return same;
}

bool placeOf(HANDLE h, const char* typed, Place& place) {
    const DWORD n =
        GetFinalPathNameByHandleA(h, place.path, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n >= MAX_PATH) {
        const std::size_t length = std::strlen(typed);
        if (length >= MAX_PATH) return false;
        std::memcpy(place.path, typed, length + 1);
    }
    for (std::size_t i = 0; place.path[i]; ++i) {
        const char c = place.path[i];
        if (c == '\\' || c == '/' || c == ':') place.folder = i + 1;
    }
    return true;
}

// In as many calls as it takes.
int writeFromStart(HANDLE h, const std::uint8_t* text, std::size_t size) {
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return lastError();
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    for (std::size_t done = 0; done < size;) {
        const DWORD chunk = static_cast<DWORD>(size - done < Chunk ? size - done : Chunk);
        DWORD written = 0;
        if (!WriteFile(h, text + done, chunk, &written, nullptr)) return lastError();
        if (written == 0) return ShortWriteError;
        done += written;
    }
    return 0;
}

}  // namespace windows

namespace {

using namespace windows;

// The command line as the system holds it, without the program name: a
// quoted name runs to its closing quote, any other to the first space or
// TAB.
const char* afterProgramName(const char* line) {
    const char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return p;
}

}  // namespace

// ---- The process -----------------------------------------------------------

FileHandle standardHandle(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return handleOf(GetStdHandle(STD_INPUT_HANDLE));
        case StandardStream::Output: return handleOf(GetStdHandle(STD_OUTPUT_HANDLE));
        case StandardStream::Console: break;
    }
    return handleOf(GetStdHandle(STD_ERROR_HANDLE));
}

// A file-size limit has no Windows counterpart, and the system ends the
// process on nothing but a break: the break handler is all there is.
void startProcess(int, char**) { startBreakHandling(); }

// The rest of the line is the tail exactly as typed, quotes and all; the
// tokenizer counts the arguments itself.
CommandText readCommandTail() {
    CommandText line;
    line.text = afterProgramName(GetCommandLineA());
    return line;
}

// ---- Files -----------------------------------------------------------------

int openInputFile(const char* name, FileHandle& handle) {
    HANDLE h;
    if (int error = openForReading(name, h); error != 0) return error;
    handle = handleOf(h);
    return 0;
}

// A standard handle that was closed as the process started has no handle;
// under wine it is the current folder, which is no file either.
int checkStandardHandle(StandardStream stream) {
    HANDLE h = systemHandle(standardHandle(stream));
    if (!isOpen(h) || isDirectory(h)) return ERROR_INVALID_HANDLE;
    return 0;
}

// Windows has no FIFO that a name opens twice: a named pipe is a server's
// and a client's end.
bool namesSameFifo(const char*, const char*) { return false; }

// A file on disk: its size less the file pointer.
int regularFileRest(FileHandle input, std::size_t& rest) {
    HANDLE h = systemHandle(input);
    if (GetFileType(h) != FILE_TYPE_DISK) return ERROR_INVALID_FUNCTION;
    LARGE_INTEGER size;
    LARGE_INTEGER at;
    if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, LARGE_INTEGER{}, &at, FILE_CURRENT)) {
        return lastError();
    }
    rest = size.QuadPart > at.QuadPart ? static_cast<std::size_t>(size.QuadPart - at.QuadPart) : 0;
    return 0;
}

// Committed at once, as the whole text will be written into it.
std::uint8_t* takeTextMemory(std::size_t size) {
    return static_cast<std::uint8_t*>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void releaseTextMemory(std::uint8_t* memory, std::size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

// As many reads as it takes; then no more than the file now holds past
// where the read began, since a cut that raced the read may have shown
// what it removed as zeros.
int readRegularFile(FileHandle input, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    HANDLE h = systemHandle(input);
    LARGE_INTEGER start;
    if (!SetFilePointerEx(h, LARGE_INTEGER{}, &start, FILE_CURRENT)) return lastError();
    constexpr std::size_t Chunk = std::size_t{1} << 30;
    count = 0;
    while (count < size) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(size - count < Chunk ? size - count : Chunk);
        if (!ReadFile(h, buffer + count, want, &got, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastError();
        }
        if (got == 0) break;
        count += got;
    }
    LARGE_INTEGER now;
    if (!GetFileSizeEx(h, &now)) return lastError();
    const LONGLONG kept = now.QuadPart > start.QuadPart ? now.QuadPart - start.QuadPart : 0;
    if (static_cast<ULONGLONG>(kept) < count) count = static_cast<std::size_t>(kept);
    return 0;
}

int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    DWORD got = 0;
    count = 0;
    if (!ReadFile(systemHandle(handle), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        // A pipe whose writer has gone has come to its end.
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        return lastError();
    }
    count = got;
    return 0;
}

// A pipe whose reader has gone fails as any other write does.
int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(systemHandle(handle), data, static_cast<DWORD>(size), &written, nullptr)) {
        return lastError();
    }
    return written < size ? ShortWriteError : 0;
}

int closeHandle(FileHandle handle) {
    if (handle == NoFile) return 0;
    return CloseHandle(systemHandle(handle)) ? 0 : lastError();
}

// Every character device (the console, NUL, COM1) gets each write call at
// once.
bool passesEveryWrite(FileHandle handle) {
    return GetFileType(systemHandle(handle)) == FILE_TYPE_CHAR;
}

void stopProcess(const char* line, std::size_t length, int exitCode) {
    removeTemporary();
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace textlib::host
