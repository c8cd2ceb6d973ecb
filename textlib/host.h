// The host layer: the only code that knows the system it runs on, POSIX in
// host_posix.cpp and Windows in host_windows.cpp, two implementations of
// this one contract. It hands over the command line, opens, reads (a
// regular input also through a read-only view), writes and closes files,
// puts a sorted text in the place of the file it came from, stops the run
// on a run-time error and ends it on a break or a termination signal.
// Error numbers are the host's errno values (on Windows its GetLastError
// codes); a write that accepts fewer bytes than it was given is 101, a read
// of text that vanished from a mapped file 102.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textlib::host {

constexpr int ShortWriteError = 101;
// A read of a mapped file that lost text (inputShrank).
constexpr int LostTextError = 102;
// A file name longer than a stream takes: ENAMETOOLONG (on Windows
// ERROR_FILENAME_EXCED_RANGE).
extern const int NameTooLongError;

// An open file as the host knows it (a descriptor, a Windows handle); only
// the host looks inside.
enum class FileHandle : std::intptr_t {};
constexpr FileHandle NoFile = FileHandle(-1);

enum class StandardStream { Input, Output, Console };  // the console is standard error
FileHandle standardHandle(StandardStream stream);

// Keeps the process arguments for readCommandTail and installs the break
// and signal handling. A break (SIGINT, Ctrl-C) ends the run at once with
// exit code 255; every other signal or event that ends the process ends it
// as it would, and each of them first removes a temporary file of
// startReplacement. During the write of commitReplacement's rewrite in
// place they are held off and act once it is done. One that was ignored
// when the process started (a background job, nohup) stays ignored. A
// file-size limit makes a write fail instead of ending the process.
void startProcess(int argc, char** argv);

// The command line of this process as the tokenizer is to read it.
struct CommandText {
    std::string text;  // what followed the program name, quotes kept, of any length
    // Where the host rebuilt Text from arguments handed over one by one:
    // those that are not empty, which the tokenizer must give back one for
    // one, or the line is not what was typed.
    bool rebuilt = false;
    std::vector<std::string_view> arguments;
};
// From the arguments startProcess kept.
CommandText readCommandTail();

// Each call returns 0 or an error number.
// Opens an existing file for reading. A name that does not exist as typed
// is matched component by component ignoring the case of a-z. A directory
// cannot be opened.
int openInputFile(const char* name, FileHandle& handle);
// Whether the standard handle is open, and for input not a directory.
int checkStandardHandle(StandardStream stream);

// Opens the file exactly as named for writing, created when missing (mode
// 0666 less the umask), and changes nothing in it yet. Whether it is the
// file open on Input (through any name, link or symlink; Input may be
// standard input, or NoFile) is told from the two open files, never from
// the name. When it is, the file is locked against other runs (waiting for
// one that holds it) and Held is set: Handle must go to startReplacement
// once the input has been read whole, and end with commitReplacement or
// dropReplacement. A FIFO as its own output, or an output that cannot be
// examined, is an error. Any other output is emptied by startOutput, by
// closeHandle, or by a stop, a break or an ending signal, whichever comes
// first; without an input it is emptied now.
int createOutputFile(const char* name, FileHandle input, FileHandle& handle, bool& held);
// Empties an output of createOutputFile that is not held, once the input
// was read whole; nothing for a standard handle or one already emptied.
int startOutput(FileHandle handle);
// Replaces the held Handle with the one the sorted text is written to: a
// new temporary file beside the real file (symlinks resolved) that carries
// its owner, group, permission bits and every extended attribute the
// process can read. Where such a file cannot be made or cannot carry all of
// that, the text is kept for a rewrite in place at commitReplacement. Any
// other failure is an error with nothing changed and no file left.
int startReplacement(FileHandle& handle);
// Ends a held output whose sorted text was written whole: a temporary file
// is flushed to disk, closed and renamed over the real file, and the
// directory flushed; where the rename is refused, the file is rewritten in
// place instead. The rewrite in place reserves the new size first (a file
// system without room is an error with nothing changed), holds off every
// signal while it writes from the start, cuts the file to its new length
// and flushes it. On any failure before the first change, the real file is
// left as it was and no temporary file is left.
int commitReplacement(FileHandle handle);
// Ends a held output without putting the sorted text in place: a temporary
// file is closed and removed, the held file closed.
void dropReplacement(FileHandle handle);

// A read-only view of the whole regular file open on Input, which is read
// from its start: Data and Size, valid until unmapInput. Any other input is
// refused with an error number, and is then read in blocks: a pipe, a
// terminal, a device, an empty file, one over 8 MiB (its view would be
// searched whole for a Ctrl-Z before its first line), one not at its start,
// one that is also the file open on Output (NoFile: none), or any input on
// a host that does not map files. One input is mapped at a time.
int mapInput(FileHandle input, FileHandle output, const std::uint8_t*& data, std::size_t& size);
// Ends the view and leaves the file's offset at its end, as a read to the
// end of the data leaves it.
void unmapInput();
// Whether the mapped file lost text since it was mapped, so that its read
// has failed. The process never dies of a file that shrinks: a read that
// meets a vanished part sees zero bytes there and records it. Measure also
// compares the file's size now with its size then, which catches text lost
// from its last page, where no read meets a vanished part. Once true, true
// until the next mapInput.
bool inputShrank(bool measure);
// Empties an output of createOutputFile that is not held, also one already
// written to: a run whose read failed leaves it empty.
int emptyOutput(FileHandle handle);

// Reads up to Size bytes; Count is 0 at the end of the data.
int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count);
int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size);
int closeHandle(FileHandle handle);
// True for a device that must show output as it is written, so that every
// write call is passed on at once: a terminal on POSIX (a null device or a
// printer is written in blocks, as by other filters); on Windows every
// character device (the console, NUL, a COM port).
bool passesEveryWrite(FileHandle handle);

// Writes Line (Length bytes) on standard output at once and ends the
// process with ExitCode; no buffer is flushed. An output not yet emptied is
// emptied, and a temporary file removed.
[[noreturn]] void stopProcess(const char* line, std::size_t length, int exitCode);

}  // namespace textlib::host
