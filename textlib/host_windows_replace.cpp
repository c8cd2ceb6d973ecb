// The lock between runs, and the file that takes the place of a file
// sorted onto itself, on Windows. The lock is LockFileEx on one byte far
// past any text, so that it never keeps a read of the text from another
// handle. A held file is replaced by a new file in its folder that only
// the running user may open, which gets the whole text, then the old
// file's attributes and access rules, and is renamed over it while the
// lock holds it; where that cannot be, the text is written over the file
// itself through the held handle.
#include "host.h"

#include <windows.h>
#include <aclapi.h>

#include <cstring>

#include "host_windows_internal.h"

namespace textlib::host {

namespace {

using namespace windows;

// ---- The lock --------------------------------------------------------------

constexpr ULONGLONG WaitForOtherRunMs = 5000;
constexpr DWORD RetryMs = 10;

OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
}

// Tries again while Attempt fails with Busy, for at most the time a run
// waits for another; then Timeout.
template <typename Attempt>
int retryWhile(DWORD busy, int timeout, Attempt attempt) {
    const ULONGLONG deadline = GetTickCount64() + WaitForOtherRunMs;
    for (;;) {
        if (attempt()) return 0;
        if (GetLastError() != busy) return lastError();
        if (GetTickCount64() >= deadline) return timeout;
        Sleep(RetryMs);
    }
}

int lockFile(HANDLE h, bool exclusive) {
    OVERLAPPED at = lockedByte();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return retryWhile(ERROR_LOCK_VIOLATION, FileInUseError,
                      [&] { return LockFileEx(h, flags, 0, 1, 0, &at) != 0; });
}

void unlockFile(HANDLE h) {
    OVERLAPPED at = lockedByte();
    UnlockFileEx(h, 0, 1, 0, &at);
}

// Whether the output just opened is the file open on Input; a pipe or a
// character device is never the same file as a named one.
int compareWithInput(HANDLE input, HANDLE output, bool& same) {
    same = false;
    if (!onDisk(input) || !onDisk(output)) return 0;
    const FileIdentity inputId = identityOf(input);
    const FileIdentity outputId = identityOf(output);
    if (!inputId.known || !outputId.known) return ERROR_INVALID_FUNCTION;  // might be the input
    same = sameFile(inputId, outputId);
    return 0;
}

// ---- Outputs ---------------------------------------------------------------

// A new handle on the file open on H, for writing. A program that reads
// the file while denying writers (type) is waited for as another run is.
int openForWriting(HANDLE h, HANDLE& writing) {
    return retryWhile(ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, [&] {
        writing = ReOpenFile(h, GENERIC_WRITE, ShareAll, 0);
        return isOpen(writing);
    });
}

// Input, standard input included, becomes a new handle on the held file H.
int readHeldFile(HANDLE h, FileHandle& input) {
    HANDLE reading = ReOpenFile(h, GENERIC_READ, ShareAll, 0);
    if (!isOpen(reading)) return lastError();
    HANDLE old = systemHandle(input);
    if (isOpen(old) && !isStandardHandle(old)) CloseHandle(old);
    input = handleOf(reading);
    return 0;
}

// Locks the output H, the input's own file, and checks that Name still
// names it; else works on what Name holds now, as output and input.
int holdOwnOutput(const char* name, FileHandle& input, HANDLE& h) {
    for (;;) {
        if (int error = lockFile(h, true); error != 0) return error;
        if (stillNamed(name, h)) return 0;
        CloseHandle(h);
        if (int error = openOutputName(name, h); error != 0) return error;
        if (!onDisk(h)) return ERROR_ACCESS_DENIED;
        if (int error = readHeldFile(h, input); error != 0) return error;
    }
}

int emptyFile(HANDLE h) {
    const bool at = SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    return at && SetEndOfFile(h) ? 0 : lastError();
}

// ---- The held file: what became of putting the text in its place ---------

enum class Outcome { Replaced, Refused, Failed };
struct Step {
    Outcome outcome;
    int error;  // of a failure
};

// A step that did its part says Replaced: the replacement goes on.
constexpr Step Replaced = {Outcome::Replaced, 0};
constexpr Step Refused = {Outcome::Refused, 0};

// The errors with which a folder or a volume refuses the new file, its
// attributes or access rules, or the rename (a system that lacks a kind of
// request calls it invalid): the file is rewritten in place instead. Any
// other error fails the run with nothing changed.
constexpr DWORD RefusedErrors[] = {
    ERROR_ACCESS_DENIED,     ERROR_SHARING_VIOLATION,    ERROR_LOCK_VIOLATION,
    ERROR_NOT_SAME_DEVICE,   ERROR_NOT_SUPPORTED,        ERROR_INVALID_FUNCTION,
    ERROR_INVALID_PARAMETER, ERROR_CALL_NOT_IMPLEMENTED, ERROR_PRIVILEGE_NOT_HELD,
    ERROR_INVALID_OWNER,     ERROR_FILENAME_EXCED_RANGE,
};

Step outcomeOf(int error) {
    for (DWORD refused : RefusedErrors) {
        if (static_cast<DWORD>(error) == refused) return Refused;
    }
    return {Outcome::Failed, error};
}

Step lastStep() { return outcomeOf(lastError()); }

// An access list with one entry: everything for the running user. The new
// file is created with it, protected from the folder's inherited entries,
// so that no one else can open it before it carries the old file's rules.
constexpr std::size_t OneEntryAcl =
    sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE;
struct OwnerOnly {
    alignas(DWORD) std::uint8_t user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    alignas(DWORD) std::uint8_t acl[OneEntryAcl];
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
};

bool makeOwnerOnly(OwnerOnly& o) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenUser, o.user, sizeof o.user, &size);
    CloseHandle(token);
    if (!known) return false;
    PSID user = reinterpret_cast<TOKEN_USER*>(o.user)->User.Sid;
    PACL acl = reinterpret_cast<PACL>(o.acl);
    if (!InitializeAcl(acl, sizeof o.acl, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !InitializeSecurityDescriptor(&o.descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&o.descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&o.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return false;
    }
    o.attributes = {sizeof o.attributes, &o.descriptor, FALSE};
    return true;
}

// A new file beside the held one, named after the process so that two
// runs never meet, kept for a break or a stop to remove. Breaks wait while
// it is made, so that it is neither left behind nor someone else's file
// removed.
Step makeTemporaryFile(const Place& place, char (&path)[MAX_PATH], HANDLE& temporary) {
    static const char digits[] = "0123456789ABCDEF";
    OwnerOnly ownerOnly;
    if (place.folder + 15 >= MAX_PATH || !makeOwnerOnly(ownerOnly)) return Refused;
    const DWORD id = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        char* p = path;
        std::memcpy(p, place.path, place.folder);
        p += place.folder;
        *p++ = '~';
        for (int shift = 28; shift >= 0; shift -= 4) *p++ = digits[(id >> shift) & 0xF];
        *p++ = digits[attempt];
        std::memcpy(p, ".tmp", 5);
        holdBreak();
        temporary =
            CreateFileA(path, GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE, FILE_SHARE_DELETE,
                        &ownerOnly.attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (isOpen(temporary)) keepTemporary(path);
        releaseBreak();
        if (isOpen(temporary)) return Replaced;
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            SetLastError(error);
            return lastStep();
        }
    }
    return Refused;
}

// The old file's attributes that a copy keeps (not read-only: such a file
// is never held).
Step carryAttributes(HANDLE held, HANDLE temporary) {
    constexpr DWORD Kept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};  // times 0: left as they are
    info.FileAttributes = identityOf(held).attributes & Kept;
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    const bool set = SetFileInformationByHandle(temporary, FileBasicInfo, &info, sizeof info);
    return set ? Replaced : lastStep();
}

// A file's access list and whether it is protected from inherited entries.
struct AccessRules {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    bool isProtected = false;
};

DWORD readAccessRules(HANDLE h, AccessRules& rules) {
    const DWORD error = GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &rules.dacl, nullptr, &rules.descriptor);
    if (error != ERROR_SUCCESS) return error;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(rules.descriptor, &control, &revision);
    rules.isProtected = (control & SE_DACL_PROTECTED) != 0;
    return ERROR_SUCCESS;
}

// Entry by entry, flags (inherited or not) included.
bool sameRules(const AccessRules& a, const AccessRules& b) {
    if (a.isProtected != b.isProtected) return false;
    if (a.dacl == nullptr || b.dacl == nullptr) return a.dacl == b.dacl;
    ACL_SIZE_INFORMATION x;
    ACL_SIZE_INFORMATION y;
    return GetAclInformation(a.dacl, &x, sizeof x, AclSizeInformation) &&
           GetAclInformation(b.dacl, &y, sizeof y, AclSizeInformation) &&
           x.AceCount == y.AceCount && x.AclBytesInUse == y.AclBytesInUse &&
           std::memcmp(a.dacl + 1, b.dacl + 1, x.AclBytesInUse - sizeof(ACL)) == 0;
}

// The held file's access list on the new file, read back: what the system
// made of it must be the old list, or the new file would admit others (or
// fewer) than the old one did.
Step carryAccessRules(HANDLE held, HANDLE temporary) {
    AccessRules old;
    if (DWORD error = readAccessRules(held, old); error != ERROR_SUCCESS) {
        return outcomeOf(static_cast<int>(error));
    }
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION | (old.isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
    Step step = Refused;
    AccessRules carried;
    if (SetSecurityInfo(temporary, SE_FILE_OBJECT, what, nullptr, nullptr, old.dacl, nullptr) ==
            ERROR_SUCCESS &&
        readAccessRules(temporary, carried) == ERROR_SUCCESS && sameRules(old, carried)) {
        step = Replaced;
    }
    LocalFree(carried.descriptor);
    LocalFree(old.descriptor);
    return step;
}

// The rename of the new file over the held one while the lock holds it:
// MoveFileEx cannot replace a file that a handle holds open, but a rename
// with POSIX semantics can (Windows 10 1607 on, NTFS), as long as every
// handle on the file lets it be removed, as the handles of these programs
// do. Where the system does not offer that rename (older Windows, FAT,
// wine), it is refused and the file is rewritten in place, still locked.
// Breaks wait meanwhile: a break either removes the new file before the
// rename or finds it gone after it.
Step renameOverHeldFile(HANDLE temporary, const Place& place) {
    constexpr auto RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
    constexpr DWORD ReplaceIfExists = 0x1;
    constexpr DWORD PosixSemantics = 0x2;
    // The target as the system's own path: \\?\C:\... becomes \??\C:\...
    if (std::strncmp(place.path, "\\\\?\\", 4) != 0) return Refused;
    alignas(FILE_RENAME_INFO) std::uint8_t buffer[sizeof(FILE_RENAME_INFO) + MAX_PATH * 2];
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
    const int length = MultiByteToWideChar(CP_ACP, 0, place.path, -1, rename->FileName, MAX_PATH);
    if (length <= 1) return lastStep();
    rename->FileName[1] = L'?';
    const DWORD flags = ReplaceIfExists | PosixSemantics;  // where ReplaceIfExists stands
    std::memcpy(buffer, &flags, sizeof flags);
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(length - 1) * sizeof(WCHAR);
    holdBreak();
    const bool renamed = SetFileInformationByHandle(temporary, RenameInfoEx, rename, sizeof buffer);
    const DWORD error = GetLastError();
    if (renamed) forgetTemporary();
    releaseBreak();
    if (renamed) return Replaced;
    SetLastError(error);
    return lastStep();
}

// Through a new file in the held file's folder: the whole text, then the
// attributes and the access rules, on disk, renamed over the held file.
// More than one link (a rename would part them) is refused from the start.
Step replaceWithNewFile(HANDLE held, const Place& place, const std::uint8_t* text,
                        std::size_t size) {
    if (identityOf(held).links > 1) return Refused;
    char temporaryPath[MAX_PATH];
    HANDLE temporary = INVALID_HANDLE_VALUE;
    Step step = makeTemporaryFile(place, temporaryPath, temporary);
    if (step.outcome != Outcome::Replaced) return step;
    if (int error = writeFromStart(temporary, text, size); error != 0) {
        step = {Outcome::Failed, error};
    }
    if (step.outcome == Outcome::Replaced) step = carryAttributes(held, temporary);
    if (step.outcome == Outcome::Replaced) step = carryAccessRules(held, temporary);
    if (step.outcome == Outcome::Replaced && !FlushFileBuffers(temporary)) step = lastStep();
    if (step.outcome == Outcome::Replaced) step = renameOverHeldFile(temporary, place);
    CloseHandle(temporary);  // after the rename, the real file's
    if (step.outcome != Outcome::Replaced) removeTemporary();
    return step;
}

bool diskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Room for Size bytes in the file open for writing on H, taken before its
// text changes. Where the system takes no reservation, the free room of
// the volume must hold what the text adds to the file.
int reserveRoom(HANDLE h, const Place& place, std::size_t size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(h, &length)) return lastError();
    const ULONGLONG old = static_cast<ULONGLONG>(length.QuadPart);
    if (old >= size) return 0;
    FILE_ALLOCATION_INFO allocation;
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (SetFileInformationByHandle(h, FileAllocationInfo, &allocation, sizeof allocation)) return 0;
    if (diskFull(GetLastError())) return lastError();
    char folder[MAX_PATH];
    std::memcpy(folder, place.path, place.folder);
    folder[place.folder] = '\0';
    ULARGE_INTEGER room;
    if (!GetDiskFreeSpaceExA(place.folder ? folder : nullptr, &room, nullptr, nullptr)) {
        return lastError();
    }
    return room.QuadPart >= size - old ? 0 : ERROR_DISK_FULL;
}

// The text over the held file itself, through a handle for writing on the
// very file (never its name opened again): its room reserved, then written
// from the start with breaks waiting, cut to its length and on disk.
int rewriteInPlace(HANDLE held, const Place& place, const std::uint8_t* text, std::size_t size) {
    HANDLE writing = INVALID_HANDLE_VALUE;
    int error = openForWriting(held, writing);
    if (error == 0) error = reserveRoom(writing, place, size);
    if (error == 0) {
        holdBreak();
        error = writeFromStart(writing, text, size);
        if (error == 0 && !SetEndOfFile(writing)) error = lastError();
        if (error == 0 && !FlushFileBuffers(writing)) error = lastError();
        releaseBreak();
    }
    if (isOpen(writing) && !CloseHandle(writing) && error == 0) error = lastError();
    return error;
}

}  // namespace

// ---- The lock between runs, and the output ---------------------------------

// A standard input that takes no lock is read as it is: wine hands over a
// file given as standard input as a bare descriptor, with no lock, name or
// index.
int lockInput(const char* name, FileHandle& input) {
    HANDLE h = systemHandle(input);
    if (!onDisk(h)) return 0;
    for (;;) {
        const int error = lockFile(h, false);
        if (error == ERROR_INVALID_FUNCTION && name == nullptr) return 0;
        if (error != 0) return error;
        if (name == nullptr || stillNamed(name, h)) return 0;
        CloseHandle(h);
        input = NoFile;
        if (int reopened = openForReading(name, h); reopened != 0) return reopened;
        input = handleOf(h);
    }
}

void unlockInput(FileHandle input) {
    HANDLE h = systemHandle(input);
    if (onDisk(h)) unlockFile(h);
}

int openOutputFile(const char* name, FileHandle& input, FileHandle& output, bool& held) {
    held = false;
    HANDLE h;
    if (int error = openOutputName(name, h); error != 0) return error;
    bool same = false;
    int error = input == NoFile ? 0 : compareWithInput(systemHandle(input), h, same);
    if (error == 0 && same) error = holdOwnOutput(name, input, h);
    if (error != 0) {
        if (isOpen(h)) CloseHandle(h);
        return error;
    }
    held = same;
    output = handleOf(h);
    return 0;
}

// The lock goes on the handle for writing, which closeHandle closes.
int startOutput(const char* name, FileHandle& output) {
    HANDLE h = systemHandle(output);
    if (name == nullptr || !onDisk(h)) return 0;  // a standard handle, a device
    for (;;) {
        HANDLE writing = INVALID_HANDLE_VALUE;
        int error = openForWriting(h, writing);
        if (error == 0) error = lockFile(writing, true);
        if (error == 0 && stillNamed(name, writing)) {
            CloseHandle(h);
            output = handleOf(writing);
            return emptyFile(writing);
        }
        if (isOpen(writing)) CloseHandle(writing);
        if (error != 0) return error;
        CloseHandle(h);
        output = NoFile;
        if (error = openOutputName(name, h); error != 0) return error;
        output = handleOf(h);
        if (!onDisk(h)) return 0;
    }
}

// The lock stays on the held handle until the text is in place; the hold
// ends with the handle's close.
int replaceHeldFile(const char* name, FileHandle held, const std::uint8_t* text, std::size_t size) {
    HANDLE h = systemHandle(held);
    Place place;
    Step step = placeOf(h, name, place) ? replaceWithNewFile(h, place, text, size) : Refused;
    if (step.outcome == Outcome::Refused) step.error = rewriteInPlace(h, place, text, size);
    CloseHandle(h);
    return step.error;
}

}  // namespace textlib::host
