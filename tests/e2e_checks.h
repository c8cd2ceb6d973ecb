// What whole runs of either sorter are checked against: the sorted output,
// the console message of a failed run, the run-time stop line, and the
// items to sort; and the fixtures that run the sorters in a directory of
// the test's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process_runner.h"

namespace e2e {

// A sorter under test: its binary, the prefix of its console messages, and
// the first line of its help text and the whole of it, each line ended by
// CR LF.
struct Program {
    const char* name;
    std::string binary;
    std::string prefix;
    Bytes helpFirstLine;
    Bytes helpText;
};

// The programs of the build (MIRODANE_BIN, KARVELIN_BIN), or those in the
// folder named by the environment variable TEXTSORT_BIN_DIR, with or
// without the .exe of the Windows programs.
extern const Program Mirodane;
extern const Program Karvelin;
// The tables of cases that hold for both sorters run over this list.
extern const std::vector<const Program*> BothPrograms;

// The name of a case as a trace shows it: the program, then the case.
std::string traceName(const Program& p, const std::string& name);

// Whether the programs under test are the Windows programs. Where their
// host decides otherwise, a test gives both expectations and takes this
// host's one.
bool windowsPrograms();
template <typename T>
T byHost(T posix, T windows) {
    return windowsPrograms() ? windows : posix;
}

// Whether the programs are another processor's, run through an emulator
// (a runner, and no Windows programs: qemu-user). strace then sees the
// emulator's system calls, which carry out the program's.
bool emulatedPrograms();

// What the program wrote to standard error: without the line that qemu
// adds of its own when the program ends by a signal that dumps core.
Bytes programError(const RunResult& r);

// A helper program of the Windows build's tests, beside the folder of the
// Windows programs (TEXTSORT_BIN_DIR/../test-helpers).
std::string windowsTestHelper(const std::string& name);

// The Windows error codes that the tests expect (GetLastError values).
namespace windows_error {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int DiskFull = 112;
constexpr int FilenameTooLong = 206;
}  // namespace windows_error

// The console message Text of the program, ended by CR LF.
Bytes consoleMessage(const Program& p, const std::string& text);

// A silent, successful run that wrote Expected to standard output.
void expectSorted(const RunResult& r, const Bytes& expected);
// The same, with the one line that tells what the read dropped (empty: none)
// on the console.
void expectSortedTelling(const RunResult& r, const Bytes& expected, const Program& p,
                         const std::string& notice);

// A run that ended in one console message and wrote nothing to standard
// output.
void expectMessage(const RunResult& r, const Program& p, const std::string& message);

// "Runtime error NNN at SSSS:OOOO." and CR LF.
::testing::AssertionResult isRuntimeStop(const Bytes& out, int errorNumber);

// A run-time stop with Error: its line on standard output, nothing on the
// console.
void expectRuntimeStop(const RunResult& r, int error);

// Count distinct items of Width characters, in descending order: lines for
// the line sorter, one-line paragraphs for the paragraph sorter.
Bytes descendingItems(const Program& p, int count, std::size_t width);

// The same items, sorted, as the program writes them.
Bytes ascendingItems(const Program& p, int count, std::size_t width);

// The given items as the program writes them, each ended by CR LF:
// lines, or one-line paragraphs with an empty line between them.
Bytes itemsText(const Program& p, const std::vector<std::string>& items);

// An access ACL as the attribute system.posix_acl_access holds it, from
// entries of a tag (1 the owner, 2 a user, 4 the group, 8 a group, 0x10 the
// mask, 0x20 others), permission bits and an id (NoAclId for the owner, the
// group, the mask and others).
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint32_t NoAclId = 0xFFFFFFFF;
Bytes accessAcl(const std::vector<AclEntry>& entries);
// Writes Contents to the file at Path with mode 0640, the access ACL Acl and
// the attribute user.origin ("kept"); empty when done, else why the file
// system took none of them.
std::string writeFileWithAcl(const std::string& path, const Bytes& contents, const Bytes& acl);

// The extended attribute Name of the file at Path, "(none)" where it has none.
Bytes attributeOf(const std::string& path, const char* name);

// Standard output on the named path, or not open.
RunOptions outputTo(const std::string& path);
RunOptions outputClosed();

// Options that send the program a break once it waits for input; Waited
// tells whether it came to wait.
RunOptions interruptWhenWaiting(bool& waited);

// The wrapper that runs a program under strace with the given options
// ("-e", "inject=..."), printing nothing of its own; empty when strace is
// not installed.
std::vector<std::string> underStrace(const std::vector<std::string>& options);

// A run on a file f.txt that is the run's own output, named as the input or
// given as standard input.
struct OwnOutputRun {
    const char* name;
    std::vector<std::string> args;
    bool throughStandardInput;
};

// Contents of f.txt on which a run fails with Message.
struct FailingContents {
    const char* name;
    Bytes contents;
    const char* message;
};

// A fixture that runs the sorters in its temporary directory.
class ProgramTest : public TempDirTest {
protected:
    RunResult run(const Program& p, const std::vector<std::string>& args,
                  const Input& input = inputNull(), RunOptions options = {});

    void makeDir(const std::string& name);

    // Each run, on f.txt holding Unsorted, is silent and leaves f.txt
    // holding Sorted.
    void expectOwnOutputSorted(const Program& p, const std::vector<OwnOutputRun>& runs,
                               const Bytes& unsorted, const Bytes& sorted);

    // A run on f.txt as its own output, by name and through standard input,
    // fails with the message and leaves f.txt as it was.
    void expectFailedRunsLeaveOwnOutput(const Program& p,
                                        const std::vector<FailingContents>& cases);

    // A reader of the output that takes no byte, or 100 bytes, and stops:
    // the program, sorting Input, is ended by the broken pipe and says
    // nothing. A Windows program has no such signal: its write fails as any
    // other, and the run reports a Write error.
    void expectQuietEndWhenTheReaderStops(const Program& p, const Bytes& input);
};

// The same for the tests of one sorter.
class OneProgramTest : public ProgramTest {
protected:
    explicit OneProgramTest(const Program& p) : program(p) {}

    RunResult sort(const std::vector<std::string>& args, const Input& input = inputNull(),
                   RunOptions options = {}) {
        return run(program, args, input, std::move(options));
    }

    void expectMessage(const RunResult& r, const std::string& message) {
        e2e::expectMessage(r, program, message);
    }

    const Program& program;
};

}  // namespace e2e
