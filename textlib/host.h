// The host layer: the only code that knows the system it runs on. POSIX in
// host_posix*.cpp and Windows in host_windows*.cpp implement this one
// contract, each in three rooms: the command line, names, files and the
// console; the signals or breaks and the one clean-up they share with a
// stop; the lock between runs and the file that takes the place of a file
// sorted onto itself. tests/host_fake.cpp is a third implementation for
// unit tests.
//
// Every operation that can fail returns 0 or an error number: the host's
// errno values (on Windows its GetLastError codes). A write that accepts
// fewer bytes than it was given is 101.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textlib::host {

constexpr int ShortWriteError = 101;
// Another run of these programs held the lock of a file longer than a run
// waits for it (5 seconds). Never a system error number.
constexpr int FileInUseError = -2;
// A file name longer than a stream takes: ENAMETOOLONG (on Windows
// ERROR_FILENAME_EXCED_RANGE).
extern const int NameTooLongError;

// An open file as the host knows it (a descriptor, a Windows handle); only
// the host looks inside.
enum class FileHandle : std::intptr_t {};
constexpr FileHandle NoFile = FileHandle(-1);

enum class StandardStream { Input, Output, Console };  // the console is standard error
FileHandle standardHandle(StandardStream stream);

// ---- The process ---------------------------------------------------------

// Keeps the process arguments for readCommandTail and sets up the break: a
// break (SIGINT, Ctrl-C) ends the run at once with exit code 255, unless it
// was ignored when the process started (a background job, nohup), and then
// stays ignored. A file-size limit makes a write fail instead of ending the
// process. Every other signal that ends the process ends it as it would;
// while replaceHeldFile has a temporary file, each of them (the break
// included) removes it first, and while it rewrites a file in place they
// wait until that write is done.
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

// Writes Line (Length bytes) on standard output at once and ends the
// process with ExitCode; no buffer is flushed. A temporary file of
// replaceHeldFile is removed first.
[[noreturn]] void stopProcess(const char* line, std::size_t length, int exitCode);

// ---- Files -----------------------------------------------------------------

// Opens an existing file for reading. A name that does not exist as typed
// is matched component by component ignoring the case of a-z. A directory
// cannot be opened.
int openInputFile(const char* name, FileHandle& handle);
// Whether the standard handle is open, and for input not a directory.
int checkStandardHandle(StandardStream stream);
// True when the two names name one FIFO (a named pipe), which as its own
// output would wait on itself; looked at before either is opened.
bool namesSameFifo(const char* input, const char* output);

// How many bytes a regular file open on Input still holds from its offset,
// so that it can be read in one piece; anything else (a pipe, a terminal,
// a device) is an error number and is read in blocks.
int regularFileRest(FileHandle input, std::size_t& rest);
// Memory for the whole text of such a file, Size bytes, ready to be
// written (where the system can, taken in one step rather than a page at
// a time); null when there is none. Given back with releaseTextMemory.
std::uint8_t* takeTextMemory(std::size_t size);
void releaseTextMemory(std::uint8_t* memory, std::size_t size);
// Reads up to Size bytes of such a file into Buffer, as many calls as it
// takes; Count is what was read, less whatever another process cut off the
// file meanwhile (such text can read as zeros). On a failure Count is what
// was read before it.
int readRegularFile(FileHandle input, std::uint8_t* buffer, std::size_t size, std::size_t& count);

// Reads up to Size bytes; Count is 0 at the end of the data.
int readBlock(FileHandle handle, std::uint8_t* buffer, std::size_t size, std::size_t& count);
int writeBlock(FileHandle handle, const std::uint8_t* data, std::size_t size);
int closeHandle(FileHandle handle);
// True for a device that must show output as it is written, so that every
// write call is passed on at once: a terminal on POSIX (a null device or a
// printer is written in blocks, as by other filters); on Windows every
// character device (the console, NUL, a COM port).
bool passesEveryWrite(FileHandle handle);

// ---- The lock between runs, and the output ---------------------------------
//
// Runs of these programs keep apart with a lock that only they take, on
// one byte far past any data; another program's lock on the file neither
// blocks a run nor is broken by it. Each lock waits for another run at
// most 5 seconds, then fails with FileInUseError. Once it is held, the name
// is checked again: when it no longer names the locked file (another run
// renamed its result over it, or it was removed), the name is opened again
// and locked anew, so a run works on what the name holds when its turn
// comes, and never writes through a handle whose file has no name left.

// Locks the regular file open on Input for reading (shared: readers do not
// wait for each other), from before its read to unlockInput. Name is the
// name it was opened by, null for standard input, which is then locked as
// it is. Any input but a regular file is left as it is.
int lockInput(const char* name, FileHandle& input);
void unlockInput(FileHandle input);

// Opens the file exactly as named as an output, created when missing (mode
// 0666 less the umask), and changes nothing in it yet. Whether it is the
// file open on Input (through any name, link or symlink; Input may be
// standard input or NoFile) is told from the two open files, never from
// the name. When it is, Held is set and the file is locked against other
// runs for the whole run (Input, opened again when the name was, then
// names the file locked); its text is only changed by replaceHeldFile, and
// closeHandle ends the lock. A FIFO as its own output, or an output that
// cannot be examined, is an error. Any other output is left as it is until
// startOutput.
int openOutputFile(const char* name, FileHandle& input, FileHandle& output, bool& held);
// Once the input was read whole: locks a named output that is not held,
// opened by openOutputFile under Name, against other runs until closeHandle,
// and empties it for the text to come.
int startOutput(const char* name, FileHandle& output);

// Puts Text in the place of the held file, opened by openOutputFile under
// Name, and ends the hold. The text goes to a new file beside the real one
// (symlinks resolved) that only the process can read, and only then gets
// the real file's extended attributes, owner, group and, last, its
// permission bits; checked and flushed to disk, it is renamed over the real
// file and the directory flushed. Where no such file can take its place
// (other hard links, a directory that refuses it, metadata that cannot be
// carried), the file is rewritten in place: its new size reserved first,
// every signal held off while the text is written from its start, the file
// cut to its new length and flushed. Any failure before the rename or the
// first write in place leaves the file as it was, and no temporary file.
// Held is closed, and the lock ended, whatever it returns.
int replaceHeldFile(const char* name, FileHandle held, const std::uint8_t* text, std::size_t size);

}  // namespace textlib::host
