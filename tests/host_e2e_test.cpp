// What the POSIX host decides and a user can see, shown on the line sorter:
// how the arguments become the command tail, how file names are found and
// created, an output that names its own input, the run-time stop, breaks and
// broken pipes, and the mode of a new output file.
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::ascendingItems;
using e2e::Bytes;
using e2e::descendingItems;
using e2e::exitedWith;
using e2e::expectRuntimeStop;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::Mirodane;
using e2e::RunOptions;
using e2e::RunResult;

class HostTest : public e2e::OneProgramTest {
protected:
    HostTest() : OneProgramTest(Mirodane) {}
};

TEST_F(HostTest, ArgumentsAreJoinedIntoOneCommandTail) {
    enum Outcome { Ascending, Descending, Help };
    struct Case {
        const char* name;
        std::string file;  // holds "b <file>" and "a <file>"
        std::vector<std::string> args;
        Outcome outcome;
    };
    const std::string longName(40, 'n');
    std::vector<std::string> eleven(9, "/D");
    eleven.push_back("<in.txt");
    eleven.push_back("notAnOption");
    const std::vector<Case> cases = {
        {"a name with a space stays one argument", "my file.txt", {"<my file.txt"}, Ascending},
        {"a name with a space and a double quote", "say \"hi\" now", {"<say \"hi\" now"}, Ascending},
        {"a quote inside a word needs no enclosing", "it's.txt", {"<it's.txt"}, Ascending},
        {"an argument that begins with a quote keeps it", "in.txt", {"'<in.txt"}, Help},
        {"an empty argument is skipped", "in.txt", {"/D", "", "<in.txt"}, Descending},
        {"arguments after the tenth are dropped", "in.txt", eleven, Descending},
        // "/" and 99 letters, a space and "<" leave 25 characters of the
        // name within the 127 of the tail.
        {"the tail is cut to 127 characters", longName.substr(0, 25), {"/" + std::string(99, 'D'), "<" + longName},
         Descending},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::writeFile(path(c.file), "b " + c.file + "\r\na " + c.file + "\r\n");
        RunResult r = sort(c.args);
        if (c.outcome == Help) {
            EXPECT_TRUE(exitedWith(r, 0));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.substr(0, Mirodane.helpFirstLine.size()), Mirodane.helpFirstLine);
            continue;
        }
        const std::string a = "a " + c.file + "\r\n";
        const std::string b = "b " + c.file + "\r\n";
        expectSorted(r, c.outcome == Ascending ? a + b : b + a);
    }
}

// Names keep the case they were typed in. An input that does not exist as
// typed is looked up component by component ignoring case, the first match
// in byte order winning; an output is created exactly as typed.
TEST_F(HostTest, InputNamesAreMatchedIgnoringCaseWhenNotFoundAsTyped) {
    makeDir("Sub");
    makeDir("Sub/Deep");
    const std::vector<std::string> files = {"data.txt", "DATA.TXT", "Sub/inner.txt", "Sub/Deep/f.txt", "aB.txt",
                                            "Ab.txt"};
    for (const std::string& f : files) e2e::writeFile(path(f), "from " + f + "\r\n");
    struct Case {
        std::string typed;
        std::string found;  // empty: File not found
    };
    const std::vector<Case> cases = {
        {"data.txt", "data.txt"},
        {"DATA.TXT", "DATA.TXT"},
        {"Data.txt", "DATA.TXT"},
        {"ab.TXT", "Ab.txt"},
        {"sub/INNER.TXT", "Sub/inner.txt"},
        {"Sub/Inner.txt", "Sub/inner.txt"},
        {"SUB/deep/F.txt", "Sub/Deep/f.txt"},
        {dir + "/SUB/inner.TXT", "Sub/inner.txt"},
        {"./sub/../DATA.txt", "DATA.TXT"},
        {"sub/other.txt", ""},
        {"nosuch/inner.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RunResult r = sort({"<" + c.typed});
        if (c.found.empty()) expectMessage(r, "File not found");
        else expectSorted(r, "from " + c.found + "\r\n");
    }
}

TEST_F(HostTest, OutputNamesAreCreatedExactlyAsTyped) {
    e2e::writeFile(path("out.txt"), "kept\r\n");
    expectSorted(sort({">OUT.TXT"}, inputBytes("b\r\na\r\n")), "");
    expectSorted(sort({">New.Txt"}, inputBytes("x\r\n")), "");
    EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"New.Txt", "OUT.TXT", "out.txt"}));
    EXPECT_EQ(e2e::readFile(path("OUT.TXT")), "a\r\nb\r\n");
    EXPECT_EQ(e2e::readFile(path("out.txt")), "kept\r\n");
}

TEST_F(HostTest, WhatCannotBeReadAsAFileIsFileNotFound) {
    makeDir("folder");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        e2e::Input input;
    };
    const std::vector<Case> cases = {
        {"a directory by name", {"<folder"}, e2e::inputNull()},
        {"a directory by name with a slash", {"<folder/"}, e2e::inputNull()},
        {"a path through a file", {"<in.txt/x"}, e2e::inputNull()},
        {"a directory as standard input", {}, e2e::inputFile(path("folder"))},
        {"a closed standard input", {}, e2e::inputClosed()},
    };
    e2e::writeFile(path("in.txt"), "x\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMessage(sort(c.args, c.input), "File not found");
    }
}

// An output that names its own input is not emptied before the input has
// been read whole, so the file ends up sorted, and a run that fails leaves
// it as it was.
TEST_F(HostTest, OutputThatNamesItsInputEndsUpSorted) {
    const std::vector<e2e::OwnOutputRun> runs = {
        {"by name", {"<f.txt", ">f.txt"}, false},
        {"by another path", {"<f.txt", ">./f.txt"}, false},
        {"by a name found ignoring case", {"<F.TXT", ">f.txt"}, false},
        {"through standard input", {">f.txt"}, true},
    };
    // Larger than one input block, so a file emptied too early would lose lines.
    expectOwnOutputSorted(Mirodane, runs, descendingItems(Mirodane, 3000, 20), ascendingItems(Mirodane, 3000, 20));
}

TEST_F(HostTest, FailedRunLeavesTheFileThatIsItsOwnOutputAsItWas) {
    const std::vector<e2e::FailingContents> cases = {
        {"5001 lines", descendingItems(Mirodane, 5001, 12), "Too many lines"},
        {"more than the item memory holds", descendingItems(Mirodane, 3000, 255), "Out of memory"},
    };
    expectFailedRunsLeaveOwnOutput(Mirodane, cases);
}

TEST_F(HostTest, WriteOnlyStandardInputStopsTheRun) {
    e2e::writeFile(path("in.txt"), "b\r\na\r\n");
    expectRuntimeStop(sort({}, e2e::inputWriteOnly(path("in.txt"))), EBADF);
    EXPECT_EQ(e2e::readFile(path("in.txt")), "b\r\na\r\n");
}

TEST_F(HostTest, HelpIntoAnOutputThatCannotBeCreatedStopsTheRun) {
    expectRuntimeStop(sort({"/H", ">nodir/help.txt"}), ENOENT);
}

TEST_F(HostTest, InterruptWhileWaitingForInputEndsTheRunWith255) {
    bool waited = false;
    RunResult r = sort({">out.txt"}, e2e::inputOpenPipe(), e2e::interruptWhenWaiting(waited));
    EXPECT_TRUE(waited) << "the program never waited for input";
    EXPECT_TRUE(exitedWith(r, 255));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(HostTest, ReaderThatStopsEarlyEndsTheProgramQuietly) {
    // 5000 lines of 100 characters: far more than a pipe holds.
    expectQuietEndWhenTheReaderStops(Mirodane, descendingItems(Mirodane, 5000, 100));
}

TEST_F(HostTest, NewOutputFileGetsMode0666LessTheUmask) {
    const std::vector<std::pair<int, unsigned>> cases = {{022, 0644}, {077, 0600}, {0, 0666}, {0227, 0440}};
    for (const auto& [mask, mode] : cases) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        RunOptions options;
        options.umask = mask;
        ::unlink(path("out.txt").c_str());
        expectSorted(sort({">out.txt"}, inputBytes("b\r\na\r\n"), options), "");
        EXPECT_EQ(e2e::fileMode(path("out.txt")), mode);
        EXPECT_EQ(e2e::readFile(path("out.txt")), "a\r\nb\r\n");
    }
}

}  // namespace
