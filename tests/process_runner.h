// Runs a built program as a child process, exactly as a user's shell would
// start it: the given argv without a shell, standard input from bytes, a file
// or a chosen descriptor, standard output and standard error captured as
// bytes. Every run is bounded in time, so no test can hang.
//
// A program built for another system runs through the runner program named
// by the environment variable TEXTSORT_RUNNER (wine for the Windows
// programs): the runner is started with the program's path and then the
// program's arguments.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

using Bytes = std::string;

// What the program finds as descriptor 0.
enum class InputKind {
    Bytes,      // the given bytes, from an unlinked temporary file
    File,       // the named file (or directory), opened read-only
    Null,       // /dev/null
    Closed,     // descriptor 0 is not open
    WriteOnly,  // the named file, opened write-only
    OpenPipe,   // a pipe whose write end the harness keeps open until the end
    Pipe,       // the given bytes (at most 64 KiB) through a pipe
};

struct Input {
    InputKind kind = InputKind::Null;
    Bytes bytes;
    std::string path;
};

Input inputBytes(Bytes bytes);
Input inputFile(std::string path);
Input inputNull();
Input inputClosed();
Input inputWriteOnly(std::string path);
Input inputOpenPipe();
Input inputBytesThroughPipe(Bytes bytes);

// What the program finds as descriptor 1.
enum class OutputKind {
    Capture,  // a pipe read by the harness
    Closed,   // descriptor 1 is not open
    Path,     // the named path opened write-only (created and truncated unless it is a device)
};

struct RunOptions {
    std::string cwd;  // empty: the test's own working directory
    OutputKind output = OutputKind::Capture;
    std::string outputPath;
    // Capture at most this many bytes of standard output, then close the
    // reading end, as a reader that stops early does.
    std::optional<std::size_t> stopReadingOutputAfter;
    int umask = -1;  // -1: inherited
    // The program starts with these signals ignored, as a background job or
    // nohup starts it.
    std::vector<int> ignoredSignals;
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
    uid_t user = 0;                       // not 0: the program runs as this user and its group
    // The program runs under this command (strace and its options), which
    // gets the program's path and arguments behind it (the runner's first).
    std::vector<std::string> wrapper;
    int timeoutMs = 5000;  // four times as long through a runner, which takes its share
    // Called once the program has started, before its output is read; the
    // program's pid is passed. Used to signal a program while it waits.
    std::function<void(pid_t)> whileRunning;
};

struct RunResult {
    Bytes out;
    Bytes err;
    bool exited = false;  // ended by exit; otherwise by a signal
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;  // killed by the harness after the time limit
};

RunResult run(const std::string& binary, const std::vector<std::string>& args,
              const Input& input = inputNull(), const RunOptions& options = {});

// The runner's path, found on PATH; empty when programs start by themselves.
const std::string& runnerPath();

// Success when the program exited by itself with Code.
::testing::AssertionResult exitedWith(const RunResult& r, int code);
// Success when the program was ended by Signal.
::testing::AssertionResult killedBy(const RunResult& r, int signal);

// Waits until the program sleeps in a read of its standard input and has a
// handler for Signal installed (any Signal 0: only sleeps so); false when
// that does not happen within the time limit. Through a runner the runner's
// own handlers are there from the start, so the read alone tells that the
// program has come to wait.
bool waitUntilWaiting(pid_t pid, int signal, int timeoutMs = 3000);

// Waits until the process sleeps in a read of the file at Path, through
// whichever descriptor; false when that does not happen within the time
// limit.
bool waitUntilReading(pid_t pid, const std::string& path, int timeoutMs = 3000);

// The program Binary that the wrapper Pid runs (through the runner: the
// runner), once it is there; -1 when it does not come within the time
// limit.
pid_t wrappedProgram(pid_t pid, const std::string& binary, int timeoutMs = 3000);

// Files as bytes.
void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
bool fileExists(const std::string& path);
// Permission bits of the file, e.g. 0644.
unsigned fileMode(const std::string& path);
// The names in a directory, sorted, without . and ..
std::vector<std::string> listDirectory(const std::string& path);

// A fresh directory under /tmp, and its removal with everything in it.
std::string makeTempDir();
void removeTree(const std::string& path);

// A fixture with a temporary directory of its own for every test.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDir(); }
    void TearDown() override { removeTree(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

}  // namespace e2e
