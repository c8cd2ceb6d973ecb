// The host layer on Windows: the Win32 API, never the C run-time's file
// calls, so no text-mode translation can creep in. Error numbers are the
// GetLastError codes of the failed calls (2 file not found, 3 path not
// found, 5 access denied, 6 invalid handle, ...).
#include "host.h"

#include <windows.h>

#include <cstring>

namespace textlib::host {

const int NameTooLongError = ERROR_FILENAME_EXCED_RANGE;

namespace {

// Files the program opens get the handle numbers 3 and up; 0, 1 and 2 stand
// for the standard handles.
constexpr int FirstFileSlot = 3;
constexpr int SlotCount = 8;
HANDLE Opened[SlotCount];

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An output that is its own input, from createOutputFile to its commit or
// drop. The sorted text goes to a temporary file in the folder of the real
// file, which takes the real file's place only once it was written whole.
struct HeldOutput {
    int heldHandle = -1;  // the real file, opened untouched
    int textHandle = -1;  // where the sorted text goes: the temporary file, or the real file rewritten in place
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    DWORD links = 1;
    char realPath[MAX_PATH];
    char tempPath[MAX_PATH];
};
HeldOutput Held;
// Whether the temporary file exists: the break handler removes it then. A
// break that comes while it is being made waits until that is done, so the
// file is neither left behind nor someone else's file removed.
enum : LONG { NoTempFile, MakingTempFile, TempFileMade };
volatile LONG TempFile = NoTempFile;

void removeTempFile() {
    if (InterlockedExchange(&TempFile, NoTempFile) == TempFileMade) DeleteFileA(Held.tempPath);
}

BOOL WINAPI onBreak(DWORD event) {
    while (TempFile == MakingTempFile) Sleep(1);
    removeTempFile();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(255);
    return FALSE;  // closing the console, logging off, shutting down: the system's own end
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

// Keeps H in a free slot; false (and H closed) when every slot is taken.
bool keep(HANDLE h, int& handle) {
    for (int i = FirstFileSlot; i < SlotCount; ++i) {
        if (!isOpen(Opened[i])) {
            Opened[i] = h;
            handle = i;
            return true;
        }
    }
    CloseHandle(h);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return false;
}

int closeSlot(int handle) {
    HANDLE h = systemHandle(handle);
    if (handle >= FirstFileSlot && handle < SlotCount) Opened[handle] = nullptr;
    if (!CloseHandle(h)) return lastError();
    return 0;
}

bool isDirectory(HANDLE h) {
    FILE_STANDARD_INFO info;
    return GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.Directory;
}

// A read-only file is never written, also where the system would let the
// process open it for writing (wine run by root).
bool isReadOnly(HANDLE h) {
    FILE_BASIC_INFO info;
    return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Where a file lives: the volume serial number and the file index. Of a
// handle whose volume the system cannot name (wine's standard handles), the
// index alone is known.
struct FileIdentity {
    bool known = false;
    bool volumeKnown = false;
    DWORD volume = 0;
    ULONGLONG index = 0;
    DWORD links = 0;
    DWORD attributes = 0;
};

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

// Two files are the same unless they are told apart; a volume that only
// one side can name does not tell them apart, so an input is never taken
// for another file than it is.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.index != b.index) return false;
    return !a.volumeKnown || !b.volumeKnown || a.volume == b.volume;
}

// The folder part of Path, up to and with its last separator; empty for a
// name in the current folder.
std::size_t folderLength(const char* path) {
    std::size_t n = 0;
    for (std::size_t i = 0; path[i]; ++i) {
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') n = i + 1;
    }
    return n;
}

// The file open on Handle by the name the system resolved (links followed),
// or as typed where it cannot tell.
void realPathOf(HANDLE h, const char* typed, char (&out)[MAX_PATH]) {
    DWORD n = GetFinalPathNameByHandleA(h, out, MAX_PATH, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n > 0 && n < MAX_PATH) return;
    std::size_t length = std::strlen(typed);
    if (length >= MAX_PATH) length = MAX_PATH - 1;
    std::memcpy(out, typed, length);
    out[length] = '\0';
}

// A new file beside the real one, named after the process so that two runs
// never meet; false when the folder takes none. It is open for deletion,
// so that a break can remove it while it is being written.
bool createTempFile(HANDLE& h) {
    static const char digits[] = "0123456789ABCDEF";
    std::size_t folder = folderLength(Held.realPath);
    if (folder + 16 >= MAX_PATH) return false;
    DWORD id = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        char* p = Held.tempPath;
        std::memcpy(p, Held.realPath, folder);
        p += folder;
        *p++ = '~';
        for (int shift = 28; shift >= 0; shift -= 4) *p++ = digits[(id >> shift) & 0xF];
        *p++ = digits[attempt];
        std::memcpy(p, ".tmp", 5);
        TempFile = MakingTempFile;
        h = CreateFileA(Held.tempPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        Held.attributes, nullptr);
        TempFile = isOpen(h) ? TempFileMade : NoTempFile;
        if (isOpen(h)) return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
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

// The rest of the line is the tail exactly as typed, quotes and all; the
// tokenizer counts the arguments itself.
CommandText readCommandTail() { return {afterProgramName(GetCommandLineA()), false}; }

// The system matches the case of names itself.
int openInputFile(const char* name, int& handle) {
    HANDLE h = CreateFileA(name, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(h)) return lastError();
    if (isDirectory(h)) {
        CloseHandle(h);
        return ERROR_ACCESS_DENIED;
    }
    if (!keep(h, handle)) return lastError();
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

// The file is opened for writing without truncating it, so that nothing in
// it changes until it is known not to be the input.
int createOutputFile(const char* name, int inputHandle, int& handle, bool& held) {
    held = false;
    HANDLE input = inputHandle >= 0 ? systemHandle(inputHandle) : INVALID_HANDLE_VALUE;
    const bool inputIsFile = isOpen(input) && GetFileType(input) == FILE_TYPE_DISK;
    const FileIdentity inputId = inputIsFile ? identityOf(input) : FileIdentity{};
    HANDLE h = CreateFileA(name, GENERIC_WRITE, ShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(h)) return lastError();
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (isDirectory(h) || isReadOnly(h)) {
        CloseHandle(h);
        return ERROR_ACCESS_DENIED;
    }
    if (existed && inputIsFile && GetFileType(h) == FILE_TYPE_DISK) {
        const FileIdentity outputId = identityOf(h);
        if (!inputId.known || !outputId.known) {
            CloseHandle(h);
            return ERROR_INVALID_FUNCTION;  // cannot tell whether it is the input
        }
        held = sameFile(inputId, outputId);
        if (held) {
            realPathOf(h, name, Held.realPath);
            Held.attributes = outputId.attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            if (Held.attributes == 0) Held.attributes = FILE_ATTRIBUTE_NORMAL;
            Held.links = outputId.links;
        }
    }
    if (!held && existed && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        int error = lastError();
        CloseHandle(h);
        return error;
    }
    if (!keep(h, handle)) return lastError();
    if (held) {
        Held.heldHandle = handle;
        Held.textHandle = -1;
    }
    return 0;
}

// More than one link, or a folder that takes no new file: the real file
// itself is emptied and rewritten.
int startReplacement(int& handle) {
    HANDLE temp = INVALID_HANDLE_VALUE;
    if (Held.links <= 1 && createTempFile(temp)) {
        if (!keep(temp, Held.textHandle)) {
            int error = lastError();
            removeTempFile();
            return error;
        }
        handle = Held.textHandle;
        return 0;
    }
    HANDLE real = systemHandle(Held.heldHandle);
    if (SetFilePointer(real, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(real)) {
        return lastError();
    }
    Held.textHandle = Held.heldHandle;
    return 0;
}

int commitReplacement(int handle) {
    if (handle == Held.heldHandle) {  // not started, or rewritten in place
        Held.heldHandle = Held.textHandle = -1;
        return closeSlot(handle);
    }
    int error = 0;
    if (!FlushFileBuffers(systemHandle(handle))) error = lastError();
    if (int closed = closeSlot(handle); error == 0) error = closed;
    closeSlot(Held.heldHandle);
    Held.heldHandle = Held.textHandle = -1;
    if (error == 0 && !MoveFileExA(Held.tempPath, Held.realPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lastError();
    }
    if (error == 0) TempFile = NoTempFile;  // it is the real file now
    else removeTempFile();
    return error;
}

void dropReplacement(int handle) {
    if (handle != Held.heldHandle) {
        closeSlot(handle);
        removeTempFile();
    }
    closeSlot(Held.heldHandle);
    Held.heldHandle = Held.textHandle = -1;
}

int readBlock(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
    DWORD got = 0;
    count = 0;
    if (!ReadFile(systemHandle(handle), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        // A pipe whose writer has gone has come to its end.
        DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        return lastError();
    }
    count = got;
    return 0;
}

// A pipe whose reader has gone fails as any other write does.
int writeBlock(int handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    DWORD written = 0;
    if (!WriteFile(systemHandle(handle), data, static_cast<DWORD>(size), &written, nullptr)) return lastError();
    return written < size ? ShortWriteError : 0;
}

int closeHandle(int handle) { return closeSlot(handle); }

// Every character device (the console, NUL, COM1) gets each write call at
// once.
bool isTerminal(int handle) { return GetFileType(systemHandle(handle)) == FILE_TYPE_CHAR; }

void stopProcess(const char* line, std::size_t length, int exitCode) {
    DWORD written;
    WriteFile(standardHandle(StandardOutput), line, static_cast<DWORD>(length), &written, nullptr);
    removeTempFile();
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace textlib::host
