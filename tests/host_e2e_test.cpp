// What the POSIX host decides and a user can see, shown on the line sorter:
// how the arguments become the command tail, how file names are found and
// created, an output that names its own input, the run-time stop, breaks and
// broken pipes, and the mode of a new output file.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_runner.h"

namespace {

using e2e::Bytes;
using e2e::exitedWith;
using e2e::inputBytes;
using e2e::RunOptions;
using e2e::RunResult;

const std::string Mirodane = MIRODANE_BIN;

const Bytes HelpFirstLine = "MIRODANE v2.3 - Sort lines in textfile.\r\n";

Bytes consoleMessage(const std::string& text) { return "MIRODANE: " + text + "\r\n"; }

// Count distinct lines of Width characters, in descending order.
Bytes descendingLines(int count, std::size_t width) {
    Bytes out;
    for (int i = count; i >= 1; --i) {
        std::string line = std::to_string(100000 + i);
        line.resize(width, '.');
        out += line + "\r\n";
    }
    return out;
}

// "Runtime error NNN at SSSS:OOOO." and CR LF.
::testing::AssertionResult isRuntimeStop(const Bytes& out, int errorNumber) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", errorNumber);
    const std::regex shape(std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    if (std::regex_match(out, shape)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not a run-time stop with error " << number << ": \"" << out << "\"";
}

class HostTest : public e2e::TempDirTest {
protected:
    RunResult sort(const std::vector<std::string>& args, const e2e::Input& input = e2e::inputNull(),
                   RunOptions options = {}) {
        if (options.cwd.empty()) options.cwd = dir;
        return e2e::run(Mirodane, args, input, options);
    }

    void makeDir(const std::string& name) { ASSERT_EQ(::mkdir(path(name).c_str(), 0777), 0) << name; }

    void expectSorted(const RunResult& r, const Bytes& expected) {
        EXPECT_TRUE(exitedWith(r, 0));
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }

    void expectMessage(const RunResult& r, const std::string& message) {
        EXPECT_TRUE(exitedWith(r, 0));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, consoleMessage(message));
    }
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
            EXPECT_EQ(r.err.substr(0, HelpFirstLine.size()), HelpFirstLine);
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
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool throughStandardInput;
    };
    const std::vector<Case> cases = {
        {"by name", {"<f.txt", ">f.txt"}, false},
        {"by another path", {"<f.txt", ">./f.txt"}, false},
        {"by a name found ignoring case", {"<F.TXT", ">f.txt"}, false},
        {"through standard input", {">f.txt"}, true},
    };
    // Larger than one input block, so a file emptied too early would lose lines.
    const Bytes unsorted = descendingLines(3000, 20);
    Bytes expected;
    for (int i = 1; i <= 3000; ++i) {
        std::string line = std::to_string(100000 + i);
        line.resize(20, '.');
        expected += line + "\r\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::writeFile(path("f.txt"), unsorted);
        e2e::Input input = c.throughStandardInput ? e2e::inputFile(path("f.txt")) : e2e::inputNull();
        expectSorted(sort(c.args, input), "");
        EXPECT_EQ(e2e::readFile(path("f.txt")), expected);
    }
}

TEST_F(HostTest, FailedRunLeavesTheFileThatIsItsOwnOutputAsItWas) {
    struct Case {
        const char* name;
        Bytes contents;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"5001 lines", descendingLines(5001, 12), "Too many lines"},
        {"more than the item memory holds", descendingLines(3000, 255), "Out of memory"},
    };
    for (const Case& c : cases) {
        for (bool throughStandardInput : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughStandardInput ? ", through standard input" : ", by name"));
            e2e::writeFile(path("f.txt"), c.contents);
            RunResult r = throughStandardInput ? sort({">f.txt"}, e2e::inputFile(path("f.txt")))
                                               : sort({"<f.txt", ">f.txt"});
            expectMessage(r, c.message);
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == c.contents) << "the file was changed";
        }
    }
}

TEST_F(HostTest, WriteOnlyStandardInputStopsTheRun) {
    e2e::writeFile(path("in.txt"), "b\r\na\r\n");
    RunResult r = sort({}, e2e::inputWriteOnly(path("in.txt")));
    EXPECT_TRUE(exitedWith(r, EBADF));
    EXPECT_TRUE(isRuntimeStop(r.out, EBADF));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(e2e::readFile(path("in.txt")), "b\r\na\r\n");
}

TEST_F(HostTest, HelpIntoAnOutputThatCannotBeCreatedStopsTheRun) {
    RunResult r = sort({"/H", ">nodir/help.txt"});
    EXPECT_TRUE(exitedWith(r, ENOENT));
    EXPECT_TRUE(isRuntimeStop(r.out, ENOENT));
    EXPECT_EQ(r.err, "");
}

TEST_F(HostTest, InterruptWhileWaitingForInputEndsTheRunWith255) {
    RunOptions options;
    bool waited = false;
    options.whileRunning = [&waited](pid_t pid) {
        waited = e2e::waitUntilWaiting(pid, SIGINT);
        ::kill(pid, SIGINT);
    };
    RunResult r = sort({">out.txt"}, e2e::inputOpenPipe(), options);
    EXPECT_TRUE(waited) << "the program never waited for input";
    EXPECT_TRUE(exitedWith(r, 255));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST_F(HostTest, ReaderThatStopsEarlyEndsTheProgramQuietly) {
    // 5000 lines of 100 characters: far more than a pipe holds.
    const Bytes input = descendingLines(5000, 100);
    for (std::size_t readBytes : {std::size_t{0}, std::size_t{100}}) {
        SCOPED_TRACE("the reader takes " + std::to_string(readBytes) + " bytes");
        RunOptions options;
        options.stopReadingOutputAfter = readBytes;
        RunResult r = sort({}, inputBytes(input), options);
        EXPECT_TRUE(e2e::killedBy(r, SIGPIPE));
        EXPECT_EQ(r.out.size(), readBytes);
        EXPECT_EQ(r.err, "");
    }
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
