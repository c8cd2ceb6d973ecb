// The host layer: the only code that knows it runs on POSIX. It rebuilds the
// command tail, opens, reads, writes and closes files, stops the run on a
// run-time error and ends it on a break. Error numbers are the host's errno
// values; a write that accepts fewer bytes than it was given is 101.
#pragma once

#include <cstddef>
#include <cstdint>

#include "command_line.h"

namespace textlib::host {

constexpr int ShortWriteError = 101;
constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int ConsoleHandle = 2;  // the console is standard error

// Where a run-time stop happened; printed as SSSS:OOOO.
enum class StopSite : std::uint32_t {
    EndOfInputTest = 0x00010010,
    ReportOpen = 0x00010020,
    ReportWrite = 0x00010030,
    ReportClose = 0x00010040,
};

// Keeps the process arguments for readCommandTail and installs the break
// handling: an interrupt ends the run at once with exit code 255.
void startProcess(int argc, char** argv);

// The arguments joined by one space each, empty ones skipped, one that holds
// a separator or begins with a quote enclosed in quotes it does not hold;
// cut to 127 characters.
CommandTail buildCommandTail(int argc, const char* const* argv);
// The tail of this process, from the arguments startProcess kept.
CommandTail readCommandTail();

// Each call returns 0 or an error number.
// Opens an existing file for reading. A name that does not exist as typed
// is matched component by component ignoring the case of a-z. A directory
// cannot be opened.
int openInputFile(const char* name, int& handle);
// Whether the standard handle is open, and for input not a directory.
int checkStandardInput();
int checkStandardHandle(int handle);
// Creates or truncates the file exactly as named, mode 0666 less the umask.
// When it is the very file open on InputHandle it is opened untruncated and
// Held is set: emptyHeldFile must empty it before anything is written.
int createOutputFile(const char* name, int inputHandle, int& handle, bool& held);
int emptyHeldFile(int handle);
// Reads up to Size bytes; Count is 0 at the end of the data.
int readBlock(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& count);
int writeBlock(int handle, const std::uint8_t* data, std::size_t size);
int closeHandle(int handle);
// True for a terminal, where output is passed on at every write call.
bool isTerminal(int handle);

// Writes "Runtime error NNN at SSSS:OOOO." and CR LF on standard output and
// exits with the error number; no buffer is flushed.
[[noreturn]] void runtimeStop(int errorNumber, StopSite site);

}  // namespace textlib::host
