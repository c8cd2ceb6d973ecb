// What the three rooms of the POSIX host offer each other, each call in one
// direction only: host_posix_replace.cpp (the lock, the file sorted onto
// itself) calls host_posix.cpp (names, opening) and host_posix_signals.cpp;
// host_posix.cpp calls host_posix_signals.cpp; the signals call nothing.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace textlib::host::posix {

inline int fdOf(FileHandle handle) { return static_cast<int>(handle); }
inline FileHandle handleOf(int fd) { return FileHandle(fd); }
inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---- From host_posix.cpp ---------------------------------------------------

// The errno of the call that just failed, EIO when it set none.
int lastError();
// Fd, moved to a descriptor above the standard ones where it is one of them.
int keepOffStandardHandles(int fd);
// The name of an input as openInputFile finds it: as typed where that
// exists, else with each missing component matched ignoring case.
std::string resolveName(const char* typed);
// Whether Name still leads to the file open on Fd, and that file has a link.
bool nameLeadsTo(const char* name, int fd);
// Whether the name, its last component matched ignoring case, still leads
// to the file open on Fd: a file made since under the name's exact case (the
// run's own output, say) does not take an input's name from it.
bool someCaseLeadsTo(const char* typed, int fd);
// Opens Path for reading, never as a standard handle and never a directory.
int openForReading(const std::string& path, int& fd);
// Opens the file exactly as Name says for writing, created when missing
// (mode 0666 less the umask) and otherwise left as it is.
int openForWriting(const char* name, int& fd);
bool isRegular(int fd);
// Data at the start of the file open on Fd, in one write (as writeBlock).
int writeWholeText(int fd, const std::uint8_t* data, std::size_t size);
// The names of Fd's extended attributes; none where the file system keeps
// none.
int attributeNames(int fd, std::vector<std::string>& names);
// The value of the attribute Name of Fd; false where the process cannot
// read it.
bool attributeValue(int fd, const std::string& name, std::vector<char>& value);

// ---- From host_posix_signals.cpp --------------------------------------------

// Sets up the break and the file-size limit as the process starts.
void startSignals();

// Every signal that can be held is held from holdSignals to releaseSignals;
// those that came meanwhile act at the release.
struct SignalHold {
    sigset_t before;
};
SignalHold holdSignals();
void releaseSignals(const SignalHold& hold);

// While signals are held: from now on every ending signal removes the
// temporary file Name in the directory open on Directory before it ends the
// process, until forgetTemporaryFile (the file was renamed, or removed).
void noteTemporaryFile(int directory, const char* name);
void forgetTemporaryFile();
// The one clean-up of an ending run: removes a noted temporary file. Holds
// signals itself.
void removeTemporaryFile();

}  // namespace textlib::host::posix
