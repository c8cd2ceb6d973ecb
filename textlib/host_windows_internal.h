// What the three rooms of the Windows host share. Each call goes one way
// only: host_windows.cpp (command line, names, files, the console) and
// host_windows_replace.cpp (the lock, the held file) call into
// host_windows_signals.cpp (the break and the one file it removes);
// host_windows_replace.cpp calls into host_windows.cpp to open names, to
// tell which file a handle holds and by what name, and to write a whole
// text. Nothing calls back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "host.h"

namespace textlib::host::windows {

// Every file is opened so that others may read, write and remove it, as
// the programs of a batch file expect.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE systemHandle(FileHandle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}
inline FileHandle handleOf(HANDLE h) { return FileHandle(reinterpret_cast<std::intptr_t>(h)); }
inline bool isOpen(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// The GetLastError code of the call that just failed; ERROR_GEN_FAILURE
// when it set none, so that a failure is never taken for success.
inline int lastError() {
    const DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// ---- In host_windows.cpp, for host_windows_replace.cpp ---------------------

// Opens an existing file for reading, shared every way; a folder is
// refused (ERROR_ACCESS_DENIED).
int openForReading(const char* name, HANDLE& h);
bool isDirectory(HANDLE h);
// Whether H is one of the process's standard handles, which the host
// never closes in place of a file it opened itself.
bool isStandardHandle(HANDLE h);
// Opens Name as an output, created when missing, without write access, so
// that another program may read it meanwhile while it denies writers. A
// folder, or a file the user may not write, is refused now
// (ERROR_ACCESS_DENIED), as an open for writing would be. A device is
// opened for writing at once.
int openOutputName(const char* name, HANDLE& h);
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
FileIdentity identityOf(HANDLE h);
// Two files are the same unless they are told apart; a volume that only
// one side can name does not tell them apart, so an input is never taken
// for another file than it is.
bool sameFile(const FileIdentity& a, const FileIdentity& b);
bool onDisk(HANDLE h);
// Whether Name still names the file open on H. A name that cannot be
// opened names it no longer (removed, or pending removal); opening it
// again then tells why.
bool stillNamed(const char* name, HANDLE h);
// The file open on H by the name the system resolved (links followed),
// or as typed where it cannot tell; its folder ends at the last
// separator. False when the name is too long to be kept.
struct Place {
    char path[MAX_PATH];
    std::size_t folder = 0;
};
bool placeOf(HANDLE h, const char* typed, Place& place);
// Writes Size bytes of Text from the start of the file open on H.
int writeFromStart(HANDLE h, const std::uint8_t* text, std::size_t size);

// ---- In host_windows_signals.cpp, for the other two ------------------------

// Puts the break handler in place.
void startBreakHandling();
// While the break is held, a Ctrl-C, Ctrl-Break or close of the console
// waits; at the release it ends the run, removing the temporary file
// first. Once the handler is past its wait, no hold is granted again, so
// no step that the hold guards can start while the run is being ended.
void holdBreak();
void releaseBreak();
// The temporary file that a break or a stop removes, named while the break
// is held; forgotten once it has taken the real file's place.
void keepTemporary(const char* path);
void forgetTemporary();
// Removes the kept temporary file now, if there is one: the clean-up of a
// failed replacement and of a stop.
void removeTemporary();

}  // namespace textlib::host::windows
