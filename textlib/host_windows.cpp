// The host layer on Windows: the Win32 API, never the C run-time's file
// calls, so no text-mode translation can creep in. Error numbers are the
// GetLastError codes of the failed calls (2 file not found, 3 path not
// found, 5 access denied, 6 invalid handle, ...).
#include "host.h"

#include <windows.h>
#include <aclapi.h>

#include <cstring>
#include <vector>

namespace textlib::host {

const int NameTooLongError = ERROR_FILENAME_EXCED_RANGE;

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE systemHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
FileHandle handleOf(HANDLE h) { return FileHandle(reinterpret_cast<std::intptr_t>(h)); }

bool isOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

int lastError() {
    DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// A named output that is not the input, until it is emptied: only once the
// input was read whole, so that a pipe fed from the very file loses nothing.
// A run that ends before that leaves it empty.
HANDLE volatile UnemptiedOutput = nullptr;

int emptyFile(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return 0;
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h)) return lastError();
    return 0;
}

int emptyPendingOutput(HANDLE h) {
    if (!isOpen(h) || h != UnemptiedOutput) return 0;
    UnemptiedOutput = nullptr;
    return emptyFile(h);
}

// An output that is its own input, from createOutputFile to its commit or
// drop. The sorted text goes to a temporary file in the folder of the real
// file, which takes the real file's place only once it was written whole;
// where none can be made, it is gathered and rewritten into the real file.
struct HeldOutput {
    HANDLE held = INVALID_HANDLE_VALUE;  // the real file, opened untouched and locked
    HANDLE temporary = INVALID_HANDLE_VALUE;
    bool inPlace = false;
    std::vector<std::uint8_t> text;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    DWORD links = 1;
    char realPath[MAX_PATH];
    char tempPath[MAX_PATH];
};
HeldOutput Held;

// Whether the temporary file exists: the break handler removes it then. A
// break that comes while it is being made waits until that is done, so the
// file is neither left behind nor someone else's file removed; one that
// comes during a rewrite in place waits until the file is whole.
enum : LONG { NoTempFile, MakingTempFile, TempFileMade };
volatile LONG TempFile = NoTempFile;
volatile LONG RewritingInPlace = FALSE;

void removeTempFile() {
    if (InterlockedExchange(&TempFile, NoTempFile) == TempFileMade) DeleteFileA(Held.tempPath);
}

BOOL WINAPI onBreak(DWORD event) {
    while (TempFile == MakingTempFile || RewritingInPlace) Sleep(1);
    removeTempFile();
    if (HANDLE pending = UnemptiedOutput; isOpen(pending)) emptyFile(pending);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(255);
    return FALSE;  // closing the console, logging off, shutting down: the system's own end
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

// Whether the output just opened is the file open on Input; a pipe or a
// character device is never the same file as a named one.
int compareWithInput(HANDLE input, HANDLE output, bool& same) {
    same = false;
    if (!isOpen(input) || GetFileType(input) != FILE_TYPE_DISK || GetFileType(output) != FILE_TYPE_DISK) return 0;
    const FileIdentity inputId = identityOf(input);
    const FileIdentity outputId = identityOf(output);
    if (!inputId.known || !outputId.known) return ERROR_INVALID_FUNCTION;  // cannot tell whether it is the input
    same = sameFile(inputId, outputId);
    if (same) {
        Held.attributes = outputId.attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (Held.attributes == 0) Held.attributes = FILE_ATTRIBUTE_NORMAL;
        Held.links = outputId.links;
    }
    return 0;
}

// Runs on one file wait for each other. The lock is on a byte far past any
// text, since a locked range could not be read through the input's handle.
int lockAgainstOtherRuns(HANDLE h) {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return lastError();
    return 0;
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
        h = CreateFileA(Held.tempPath, GENERIC_WRITE | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, Held.attributes, nullptr);
        TempFile = isOpen(h) ? TempFileMade : NoTempFile;
        if (isOpen(h)) return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// The access rules (DACL) of the held file on the new one; false where they
// cannot be read or set.
bool carrySecurity(HANDLE temporary) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(Held.held, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                      ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const bool carried =
        SetSecurityInfo(temporary, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return carried;
}

bool diskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Room for Size bytes in the held file, taken before its text changes: an
// allocation, or where the system takes none, the end of the file moved
// past the old one.
int reserveRoom(std::size_t size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(Held.held, &length)) return lastError();
    if (static_cast<ULONGLONG>(length.QuadPart) >= size) return 0;
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(Held.held, FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    if (diskFull(GetLastError())) return lastError();
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(Held.held, end, nullptr, FILE_BEGIN) || !SetEndOfFile(Held.held)) return lastError();
    return 0;
}

// The text over the held file from its start, cut to its length and on
// disk, with a break waiting until it is done.
int rewriteInPlace() {
    int error = reserveRoom(Held.text.size());
    if (error != 0) return error;
    RewritingInPlace = TRUE;
    if (SetFilePointer(Held.held, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) error = lastError();
    for (std::size_t done = 0; error == 0 && done < Held.text.size();) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(Held.text.size() - done < 1u << 20 ? Held.text.size() - done : 1u << 20);
        if (!WriteFile(Held.held, Held.text.data() + done, chunk, &written, nullptr)) error = lastError();
        else if (written == 0) error = ShortWriteError;
        done += written;
    }
    if (error == 0 && !SetEndOfFile(Held.held)) error = lastError();
    if (error == 0 && !FlushFileBuffers(Held.held)) error = lastError();
    RewritingInPlace = FALSE;
    return error;
}

// Where the folder refuses the move: the text of the temporary file goes
// into the real file itself, opened again by its name and locked again.
int rewriteFromTempFile() {
    HANDLE temp = CreateFileA(Held.tempPath, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (!isOpen(temp)) return lastError();
    LARGE_INTEGER size;
    int error = GetFileSizeEx(temp, &size) ? 0 : lastError();
    if (error == 0) Held.text.resize(static_cast<std::size_t>(size.QuadPart));
    for (std::size_t done = 0; error == 0 && done < Held.text.size();) {
        DWORD got = 0;
        const std::size_t left = Held.text.size() - done;
        if (!ReadFile(temp, Held.text.data() + done, static_cast<DWORD>(left < 1u << 20 ? left : 1u << 20), &got,
                      nullptr)) {
            error = lastError();
        } else if (got == 0) {
            error = ERROR_HANDLE_EOF;
        }
        done += got;
    }
    CloseHandle(temp);
    if (error == 0) {
        Held.held = CreateFileA(Held.realPath, GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
        if (!isOpen(Held.held)) error = lastError();
    }
    if (error == 0) error = lockAgainstOtherRuns(Held.held);
    if (error == 0) error = rewriteInPlace();
    return error;
}

bool moveRefused(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_NOT_SAME_DEVICE || error == ERROR_SHARING_VIOLATION;
}

void endHeldOutput() {
    if (isOpen(Held.held)) CloseHandle(Held.held);
    Held.held = Held.temporary = INVALID_HANDLE_VALUE;
    Held.inPlace = false;
    Held.text.clear();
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

FileHandle standardHandle(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input: return handleOf(GetStdHandle(STD_INPUT_HANDLE));
        case StandardStream::Output: return handleOf(GetStdHandle(STD_OUTPUT_HANDLE));
        case StandardStream::Console: break;
    }
    return handleOf(GetStdHandle(STD_ERROR_HANDLE));
}

void startProcess(int, char**) {
    // A handler leaves alone whether Ctrl-C is ignored, so a process started
    // with Ctrl-C disabled keeps it disabled; Ctrl-Break always arrives.
    SetConsoleCtrlHandler(onBreak, TRUE);
}

// The rest of the line is the tail exactly as typed, quotes and all; the
// tokenizer counts the arguments itself.
CommandText readCommandTail() {
    CommandText line;
    line.text = afterProgramName(GetCommandLineA());
    return line;
}

// The system matches the case of names itself.
int openInputFile(const char* name, FileHandle& handle) {
    HANDLE h = CreateFileA(name, GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!isOpen(h)) return lastError();
    if (isDirectory(h)) {
        CloseHandle(h);
        return ERROR_ACCESS_DENIED;
    }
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

// The file is opened for writing without truncating it, so that nothing in
// it changes until it is known not to be the input.
int createOutputFile(const char* name, FileHandle input, FileHandle& handle, bool& held) {
    held = false;
    HANDLE h = CreateFileA(name, GENERIC_WRITE | READ_CONTROL, ShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (!isOpen(h)) return lastError();
    int error = isDirectory(h) || isReadOnly(h) ? ERROR_ACCESS_DENIED : 0;
    if (error == 0 && input != NoFile) error = compareWithInput(systemHandle(input), h, held);
    if (error == 0 && held) error = lockAgainstOtherRuns(h);
    if (error == 0 && !held && input == NoFile) error = emptyFile(h);
    if (error != 0) {
        CloseHandle(h);
        held = false;
        return error;
    }
    if (held) {
        realPathOf(h, name, Held.realPath);
        Held.held = h;
        Held.temporary = INVALID_HANDLE_VALUE;
        Held.inPlace = false;
    } else if (input != NoFile) {
        UnemptiedOutput = h;
    }
    handle = handleOf(h);
    return 0;
}

int startOutput(FileHandle handle) { return emptyPendingOutput(systemHandle(handle)); }

// More than one link, or a folder that takes no new file with the old one's
// access rules: the text is rewritten into the real file at the commit.
int startReplacement(FileHandle& handle) {
    HANDLE temp = INVALID_HANDLE_VALUE;
    if (Held.links <= 1 && createTempFile(temp)) {
        if (carrySecurity(temp)) {
            Held.temporary = temp;
            handle = handleOf(temp);
            return 0;
        }
        CloseHandle(temp);
        removeTempFile();
    }
    Held.inPlace = true;
    handle = handleOf(Held.held);
    return 0;
}

int commitReplacement(FileHandle) {
    int error = 0;
    if (Held.inPlace) {
        error = rewriteInPlace();
    } else if (isOpen(Held.temporary)) {
        if (!FlushFileBuffers(Held.temporary)) error = lastError();
        if (!CloseHandle(Held.temporary) && error == 0) error = lastError();
        Held.temporary = INVALID_HANDLE_VALUE;
        CloseHandle(Held.held);
        Held.held = INVALID_HANDLE_VALUE;
        if (error == 0 &&
            !MoveFileExA(Held.tempPath, Held.realPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = lastError();
            if (moveRefused(static_cast<DWORD>(error))) error = rewriteFromTempFile();
        }
        if (error == 0 && isOpen(Held.held)) removeTempFile();  // rewritten in place
        else if (error == 0) TempFile = NoTempFile;            // it is the real file now
        else removeTempFile();
    }
    endHeldOutput();
    return error;
}

void dropReplacement(FileHandle) {
    if (isOpen(Held.temporary)) {
        CloseHandle(Held.temporary);
        removeTempFile();
    }
    endHeldOutput();
}

// Files are read in blocks here. A view would keep other programs from
// cutting the file short while it is mapped, and an error under the view
// would come as an exception to be caught.
int mapInput(FileHandle, FileHandle, const std::uint8_t*&, std::size_t&) { return ERROR_NOT_SUPPORTED; }
void unmapInput() {}
bool inputShrank(bool) { return false; }

int emptyOutput(FileHandle handle) {
    HANDLE h = systemHandle(handle);
    if (h == UnemptiedOutput) UnemptiedOutput = nullptr;
    return emptyFile(h);
}

int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count) {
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
int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    HANDLE h = systemHandle(handle);
    if (h == Held.held && Held.inPlace) {  // gathered for the rewrite in place
        Held.text.insert(Held.text.end(), data, data + size);
        return 0;
    }
    if (int error = emptyPendingOutput(h); error != 0) return error;
    DWORD written = 0;
    if (!WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr)) return lastError();
    return written < size ? ShortWriteError : 0;
}

int closeHandle(FileHandle handle) {
    HANDLE h = systemHandle(handle);
    int error = emptyPendingOutput(h);
    if (!CloseHandle(h) && error == 0) error = lastError();
    return error;
}

// Every character device (the console, NUL, COM1) gets each write call at
// once.
bool passesEveryWrite(FileHandle handle) { return GetFileType(systemHandle(handle)) == FILE_TYPE_CHAR; }

void stopProcess(const char* line, std::size_t length, int exitCode) {
    emptyPendingOutput(UnemptiedOutput);
    removeTempFile();
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace textlib::host
