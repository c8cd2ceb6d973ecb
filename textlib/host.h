// The host layer: the only code that knows the system it runs on, POSIX in
// host_posix.cpp and Windows in host_windows.cpp. It hands over
// the command line, opens, reads, writes and closes files, puts a sorted
// text in the place of the file it came from, stops the run on a run-time
// error and ends it on a break or a termination signal. Error numbers are
// the host's errno values (on Windows its GetLastError codes); a write that
// accepts fewer bytes than it was given is 101.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textlib::host {

constexpr int ShortWriteError = 101;
// A file name longer than a stream takes: ENAMETOOLONG (on Windows
// ERROR_FILENAME_EXCED_RANGE).
extern const int NameTooLongError;
constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int ConsoleHandle = 2;  // the console is standard error

// Keeps the process arguments for readCommandTail and installs the signal
// handling. SIGINT ends the run at once with exit code 255; SIGTERM and
// SIGHUP end it by their default action. While a temporary file of
// startReplacement exists, each of the three removes it first. A signal
// that was ignored when the process started (a background job, nohup) stays
// ignored.
void startProcess(int argc, char** argv);

// The command line of this process as the tokenizer is to read it.
struct CommandText {
    std::string text;               // what followed the program name, quotes kept, of any length
    bool tooManyArguments = false;  // the host counted more than ten arguments
};
// From the arguments startProcess kept.
CommandText readCommandTail();

// Each call returns 0 or an error number.
// Opens an existing file for reading. A name that does not exist as typed
// is matched component by component ignoring the case of a-z. A directory
// cannot be opened.
int openInputFile(const char* name, int& handle);
// Whether the standard handle is open, and for input not a directory.
int checkStandardInput();
int checkStandardHandle(int handle);

// Creates or truncates the file exactly as named, mode 0666 less the umask.
// When it is the very file open on InputHandle (through any name, link or
// symlink; InputHandle may be standard input), nothing in it is changed:
// Held is set, and Handle must go to startReplacement once the input has
// been read whole, and end with commitReplacement or dropReplacement. When
// the name exists but its identity cannot be established, that is an error
// and nothing is created or truncated.
int createOutputFile(const char* name, int inputHandle, int& handle, bool& held);
// Replaces the held Handle with the one the sorted text is written to: a
// new temporary file in the directory of the real file (symlinks resolved),
// with the file's permission bits and, where the process may set them, its
// owner and group. Where no temporary file can be made there, or the file
// has more than one hard link, it is the held file itself, emptied now.
// A file-size limit makes a write to it fail instead of ending the process.
int startReplacement(int& handle);
// Ends a held output whose sorted text was written whole: a temporary file
// is flushed to disk, closed and renamed over the real file; the held file
// itself is closed. On any failure a temporary file is removed and the real
// file is left as it was.
int commitReplacement(int handle);
// Ends a held output without putting the sorted text in place: a temporary
// file is closed and removed, the held file closed.
void dropReplacement(int handle);

// Reads up to Size bytes; Count is 0 at the end of the data.
int readBlock(int handle, std::uint8_t* buffer, std::size_t size, std::size_t& count);
int writeBlock(int handle, const std::uint8_t* data, std::size_t size);
int closeHandle(int handle);
// True for a terminal, where output is passed on at every write call.
bool isTerminal(int handle);

// Writes Line (Length bytes) on standard output at once and ends the
// process with ExitCode; no buffer is flushed.
[[noreturn]] void stopProcess(const char* line, std::size_t length, int exitCode);

}  // namespace textlib::host
