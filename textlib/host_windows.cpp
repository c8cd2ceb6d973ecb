// The host layer on Windows: the Win32 API, never the C run-time's file
// calls, so no text-mode translation can creep in. Error numbers are the
// GetLastError codes of the failed calls (2 file not found, 3 path not
// found, 5 access denied, 6 invalid handle, ...).
#include "host.h"

#include <windows.h>

#include <cstring>

namespace textlib::host {

namespace {

// Files the program opens get the handle numbers 3 and up; 0, 1 and 2 stand
// for the standard handles.
constexpr int FirstFileSlot = 3;
constexpr int SlotCount = 8;
HANDLE Opened[SlotCount];

BOOL WINAPI onBreak(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(255);
    return FALSE;
}

HANDLE standardHandle(int handle) {
    static const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return GetStdHandle(ids[handle]);
}

HANDLE systemHandle(int handle) {
    if (handle >= 0 && handle < FirstFileSlot) return standardHandle(handle);
    if (handle >= FirstFileSlot && handle < SlotCount) return Opened[handle];
    return INVALID_HANDLE_VALUE;
}

bool isOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

int lastError() {
    DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// Keeps H in a free slot; false when every slot is taken.
bool keep(HANDLE h, int& handle) {
    for (int i = FirstFileSlot; i < SlotCount; ++i) {
        if (!isOpen(Opened[i])) {
            Opened[i] = h;
            handle = i;
            return true;
        }
    }
    return false;
}

bool isDirectory(HANDLE h) {
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

// Where a file lives: the volume serial number and the file index. For a
// handle the system cannot name the volume of (wine's standard handles),
// the index alone is known and the volume counts as unknown.
struct FileIdentity {
    bool known = false;
    bool volumeKnown = false;
    DWORD volume = 0;
    ULONGLONG index = 0;
    DWORD links = 0;
};

FileIdentity identityOf(HANDLE h) {
    FileIdentity id;
    if (GetFileType(h) != FILE_TYPE_DISK) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        id.known = id.volumeKnown = true;
        id.volume = info.dwVolumeSerialNumber;
        id.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.links = info.nNumberOfLinks;
        return id;
    }
    FILE_ID_INFO fileId;
    FILE_STANDARD_INFO standard;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &fileId, sizeof fileId) &&
        GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
        id.known = true;
        std::memcpy(&id.index, fileId.FileId.Identifier, sizeof id.index);
        id.links = standard.NumberOfLinks;
    }
    return id;
}

// Same file unless the two are told apart: a volume that only one side
// cannot name does not tell them apart.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (!a.known || !b.known || a.index != b.index) return false;
    return !a.volumeKnown || !b.volumeKnown || a.volume == b.volume;
}

void putHex4(char* out, std::uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
}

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

void startProcess(int, char**) {
    // A handler leaves alone whether Ctrl-C is ignored, so a process started
    // with Ctrl-C disabled keeps it disabled; Ctrl-Break always arrives.
    SetConsoleCtrlHandler(onBreak, TRUE);
}

CommandTail buildCommandTail(int, const char* const*) { return readCommandTail(); }

CommandTail readCommandTail() {
    const char* rest = afterProgramName(GetCommandLineA());
    std::size_t n = std::strlen(rest);
    CommandTail tail;
    tail.length = static_cast<std::uint8_t>(n < maxArgumentLength ? n : maxArgumentLength);
    std::memcpy(tail.chars, rest, tail.length);
    return tail;
}

int openInputFile(const char* name, int& handle) {
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(h)) return lastError();
    if (isDirectory(h) || !keep(h, handle)) {
        CloseHandle(h);
        return ERROR_ACCESS_DENIED;
    }
    return 0;
}

// A standard handle that was closed as the process started has no handle;
// under wine it is the current folder, which is no file either.
int checkStandardInput() { return checkStandardHandle(StandardInput); }

int checkStandardHandle(int handle) {
    HANDLE h = standardHandle(handle);
    if (!isOpen(h) || isDirectory(h)) return ERROR_INVALID_HANDLE;
    return 0;
}

int createOutputFile(const char* name, int inputHandle, int& handle, bool& held) {
    held = false;
    FileIdentity input = inputHandle >= 0 ? identityOf(systemHandle(inputHandle)) : FileIdentity{};
    HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(h)) return lastError();
    held = input.known && sameFile(input, identityOf(h));
    if (isDirectory(h) || !keep(h, handle)) {
        CloseHandle(h);
        return ERROR_ACCESS_DENIED;
    }
    if (!held && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        int error = lastError();
        CloseHandle(h);
        Opened[handle] = nullptr;
        return error;
    }
    return 0;
}

int emptyHeldFile(int handle) {
    HANDLE h = systemHandle(handle);
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h)) return lastError();
    return 0;
}

int readBlock(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    DWORD got = 0;
    count = 0;
    if (!ReadFile(systemHandle(handle), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        DWORD error = GetLastError();
        // A pipe whose writer has gone has come to its end.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
    }
    count = got;
    return 0;
}

int writeBlock(int handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(systemHandle(handle), data, static_cast<DWORD>(size), &written, nullptr)) return lastError();
    return written < size ? ShortWriteError : 0;
}

int closeHandle(int handle) {
    HANDLE h = systemHandle(handle);
    if (handle >= FirstFileSlot && handle < SlotCount) Opened[handle] = nullptr;
    if (!CloseHandle(h)) return lastError();
    return 0;
}

// Every character device (the console, NUL, COM1) gets each write call at
// once.
bool isTerminal(int handle) { return GetFileType(systemHandle(handle)) == FILE_TYPE_CHAR; }

void runtimeStop(int errorNumber, StopSite site) {
    char line[64];
    std::memcpy(line, "Runtime error ", 14);
    int n = errorNumber % 1000;
    line[14] = static_cast<char>('0' + n / 100);
    line[15] = static_cast<char>('0' + n / 10 % 10);
    line[16] = static_cast<char>('0' + n % 10);
    std::memcpy(line + 17, " at ", 4);
    auto code = static_cast<std::uint32_t>(site);
    putHex4(line + 21, code >> 16);
    line[25] = ':';
    putHex4(line + 26, code & 0xFFFF);
    std::memcpy(line + 30, ".\r\n", 3);
    DWORD written;
    WriteFile(standardHandle(StandardOutput), line, 33, &written, nullptr);
    ExitProcess(static_cast<UINT>(errorNumber));
}

}  // namespace textlib::host
