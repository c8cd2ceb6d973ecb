// What the two files of the POSIX host share: host_posix.cpp (the command
// line, names, opening, reading and writing) and host_posix_own_output.cpp
// (an output that is its own input, and the signals that guard it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host.h"

namespace textlib::host::posix {

inline int fdOf(FileHandle handle) { return static_cast<int>(handle); }
inline FileHandle handleOf(int fd) { return FileHandle(fd); }

// The errno of the call that just failed, EIO when it set none.
int lastError();
// Fd, moved to a descriptor above the standard ones where it is one of them.
int keepOffStandardHandles(int fd);

// A named output that is not the input, until it is emptied: only once the
// input was read whole, so that a pipe fed from the very file loses nothing.
// A break or an ending signal empties it first, as a run that emptied it at
// the open would leave it.
extern volatile int UnemptiedOutput;

// Installs the handlers of the break and of every ending signal.
void startSignalHandling();
// Removes the temporary file of a file sorted onto itself, if there is one.
void removeTemporaryFileNow();
// Whether the output just opened on Fd is the file open on Input (-1: none);
// when it is, it is locked and held for the replacement.
int holdIfInput(int fd, int input, const char* name, bool& held);
// Keeps the data of a write to the held file for its rewrite in place;
// false for any other file.
bool gatheredInPlace(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace textlib::host::posix
namespace textlib::host {
int startReplacement(FileHandle& handle);
int commitReplacement(FileHandle handle);
void dropReplacement(FileHandle handle);
}  // namespace textlib::host
