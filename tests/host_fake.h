// The controls of the fake host (host_fake.cpp), the in-memory system that
// the frame and stream tests run on: files by name, links, the standard
// streams, another run's locks, and the faults a test scripts.
//
// A file is a File shared by every name that links to it; standard input
// may be a pipe of its own or one of those files. A fault is scripted on the
// file it strikes, and strikes whichever handle reaches it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace hostfake {

enum class Kind { Regular, Pipe, Directory };    // a named Pipe is a FIFO
enum class OtherRun { None, Reading, Writing };  // a lock another run holds

constexpr std::size_t Never = static_cast<std::size_t>(-1);

struct File {
    std::string bytes;
    Kind kind = Kind::Regular;
    unsigned mode = 0644;
    int id = 0;             // the file's identity; another file in its place has another
    bool terminal = false;  // a device that shows every write call at once
    int linkCount = 0;      // names that link to it

    // ---- Faults
    std::size_t readChunk = 0;  // a read gives at most this many bytes; 0: all it asks for
    // A read that reaches this offset gives the bytes before it; the next
    // one fails with readError.
    std::size_t readFailsAt = Never;
    int readError = 0;
    // Another program cuts the file to this size right before its first
    // read, after its size was asked.
    std::size_t cutAtFirstRead = Never;
    // Writing past this many bytes of the file (its size for a pipe) puts in
    // the bytes up to it and fails with writeError: 101 for a write that
    // accepted fewer bytes, EIO, ENOSPC. On a held file it strikes the text
    // that takes its place, by either route.
    std::size_t writeFailsAt = Never;
    int writeError = 0;
    int closeError = 0;  // closing a handle of it fails so, the handle closed all the same
    OtherRun otherRun = OtherRun::None;
    // Another run renames its result over this file's names the moment this
    // run first locks it: the names then name a new file of these bytes.
    bool takenOverAtLock = false;
    std::string takeOverBytes;
};

// The system as a whole: its free room and how its directory and its mode
// changes behave when a file is put in the place of a held one.
struct System {
    std::size_t spaceLeft = Never;  // bytes the files may still grow by
    unsigned umask = 022;
    bool renameRefused = false;      // the directory refuses the rename over the held file
    bool modeRefused = false;        // a mode change on a new file leaves the setgid bit out
    bool textMemoryRefused = false;  // no memory for the whole text of a file
};

// How the last replacement of a held file went.
enum class Route { None, Renamed, InPlace };

// What a run-time stop wrote and the exit code it asked for.
struct Stop {
    bool stopped = false;
    std::string line;
    int exitCode = 0;
};

// A new, empty system: no files, standard input an empty pipe, standard
// output a pipe, the console a terminal, no faults.
void reset();
System& system();

// A regular file (or a FIFO, a directory) under Name.
File& addFile(const std::string& name, const std::string& bytes, unsigned mode = 0644,
              Kind kind = Kind::Regular);
// Another name for the file of Existing.
void addLink(const std::string& existing, const std::string& name);
// The file Name names, or null.
File* find(const std::string& name);
// Every name in the system, in byte order; a temporary file left behind shows.
std::vector<std::string> names();

File& standardInput();
File& standardOutput();
File& console();
// Standard input is the file Name names (a shell's "< name").
void inputFromFile(const std::string& name);
// Standard input or output not open.
void closeStandardInput();
void closeStandardOutput();

Route lastRoute();
const Stop& lastStop();
// Handles the run opened and did not close, and the rules of the host
// contract a call broke (a write without the lock, a read of a held file
// before it, a write to a file that has no name left, a handle used after
// its close), one line each.
int openHandles();
// Blocks of memory for a whole text not given back.
int textMemoryHeld();
// The rules broken since the last call.
std::vector<std::string> takeViolations();

// Runs Body; a run-time stop in it ends Body where it stands (as the end of
// the process would) and is recorded in lastStop. True when it stopped.
// Every handle is closed at a stop, as the system would close them.
bool runUntilStop(void (*body)());

}  // namespace hostfake
