// What a user's machine can do to a run of either sorter: a full device, a
// closed or write-only standard handle, a directory where a file belongs, a
// help text that cannot be written, and input of any byte values. Each
// program reports the fault the way every other run does, or stops with a
// run-time error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using namespace std::string_literals;
using e2e::Bytes;
using e2e::descendingItems;
using e2e::exitedWith;
using e2e::expectMessage;
using e2e::expectRuntimeStop;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::Karvelin;
using e2e::Mirodane;
using e2e::outputClosed;
using e2e::outputTo;
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;

using e2e::BothPrograms;
class FaultTest : public e2e::ProgramTest {};

// Small output is written when the output is closed, output larger than one
// 16384-byte block while the items are written; both fail on a full device.
TEST_F(FaultTest, FullDeviceIsWriteError) {
    for (const Program* p : BothPrograms) {
        for (int items : {2, 1000}) {
            const Bytes input = descendingItems(*p, items, 20);
            SCOPED_TRACE(std::string(p->name) + ", " + std::to_string(items) + " items");
            expectMessage(run(*p, {}, inputBytes(input), outputTo("/dev/full")), *p, "Write error");
            expectMessage(run(*p, {">/dev/full"}, inputBytes(input)), *p, "Write error");
        }
    }
}

// A closed standard output cannot be created; a file the program opens does
// not take its place.
TEST_F(FaultTest, ClosedStandardOutputIsFileCreationError) {
    e2e::writeFile(path("in.txt"), "b\r\n\r\na\r\n");
    e2e::writeFile(path("empty.txt"), "");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        e2e::Input input;
    };
    const std::vector<Case> cases = {
        {"standard input", {}, inputBytes("b\r\n\r\na\r\n")},
        {"a named input", {"<in.txt"}, e2e::inputNull()},
        {"an empty named input", {"<empty.txt"}, e2e::inputNull()},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ", " + c.name);
            expectMessage(run(*p, c.args, c.input, outputClosed()), *p, "File creation error");
            EXPECT_EQ(e2e::readFile(path("in.txt")), "b\r\n\r\na\r\n");
        }
        SCOPED_TRACE(std::string(p->name) + ", a named output");
        expectSorted(run(*p, {"<in.txt", ">out.txt"}, e2e::inputNull(), outputClosed()), "");
        EXPECT_EQ(e2e::readFile(path("out.txt")),
                  p == &Karvelin ? "a\r\n\r\nb\r\n" : "\r\na\r\nb\r\n");
    }
}

// Reading a write-only standard input fails at the first test for the end of
// the input: a run-time stop, also when the output names that very file,
// which is then left as it was. Windows: wine's code for the read is
// ERROR_INVALID_HANDLE.
TEST_F(FaultTest, WriteOnlyStandardInputStopsTheRun) {
    const Bytes contents = "b\r\n\r\na\r\n";
    e2e::writeFile(path("f.txt"), contents);
    for (const Program* p : BothPrograms) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{">f.txt"}}) {
            SCOPED_TRACE(std::string(p->name) +
                         (args.empty() ? "" : ", the output names the input"));
            expectRuntimeStop(run(*p, args, e2e::inputWriteOnly(path("f.txt"))),
                              e2e::byHost(EBADF, e2e::windows_error::InvalidHandle));
            EXPECT_EQ(e2e::readFile(path("f.txt")), contents);
            EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
        }
    }
}

TEST_F(FaultTest, WhatCannotBeReadAsAFileIsFileNotFound) {
    makeDir("folder");
    e2e::writeFile(path("in.txt"), "x\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        e2e::Input input;
    };
    const std::vector<Case> cases = {
        {"a directory by name", {"<folder", ">out.txt"}, e2e::inputNull()},
        {"a directory by name with a slash", {"<folder/"}, e2e::inputNull()},
        {"a path through a file", {"<in.txt/x"}, e2e::inputNull()},
        {"a directory as standard input", {">out.txt"}, e2e::inputFile(path("folder"))},
        {"a closed standard input", {}, e2e::inputClosed()},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ", " + c.name);
            expectMessage(run(*p, c.args, c.input), *p, "File not found");
            EXPECT_FALSE(e2e::fileExists(path("out.txt")));
        }
    }
}

TEST_F(FaultTest, OutputThatCannotBeCreatedLeavesNothingBehind) {
    makeDir("folder");
    const Bytes contents = "b\r\n\r\na\r\n";
    e2e::writeFile(path("in.txt"), contents);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool fromStandardInput;
    };
    const std::vector<Case> cases = {
        {"a missing directory", {"<in.txt", ">nodir/out.txt"}, false},
        {"a missing directory, from standard input", {">nodir/deeper/out.txt"}, true},
        {"a path through a file", {"<in.txt", ">in.txt/out.txt"}, false},
        {"a directory", {"<in.txt", ">folder"}, false},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ", " + c.name);
            e2e::Input input = c.fromStandardInput ? inputBytes(contents) : e2e::inputNull();
            expectMessage(run(*p, c.args, input), *p, "File creation error");
            EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"folder", "in.txt"}));
            EXPECT_EQ(e2e::listDirectory(path("folder")), std::vector<std::string>{});
            EXPECT_EQ(e2e::readFile(path("in.txt")), contents);
        }
    }
}

// The help text of a help run goes through the report stream, whose every
// failure stops the run; the stop line goes to standard output, and is lost
// when standard output is where the help could not go.
TEST_F(FaultTest, HelpIntoADestinationThatCannotBeWrittenStopsTheRun) {
    makeDir("folder");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        RunOptions options;
        int error;
        int windowsError;
        bool stopLineSeen;
    };
    namespace win = e2e::windows_error;
    const std::vector<Case> cases = {
        {"a full device by name", {"/H", ">/dev/full"}, {}, ENOSPC, win::DiskFull, true},
        {"a directory by name", {"/H", ">folder"}, {}, EISDIR, win::AccessDenied, true},
        {"a missing directory", {"/H", ">nodir/help.txt"}, {}, ENOENT, win::PathNotFound, true},
        {"standard output on a full device",
         {"/H"},
         outputTo("/dev/full"),
         ENOSPC,
         win::DiskFull,
         false},
        {"a closed standard output", {"/H"}, outputClosed(), EBADF, win::InvalidHandle, false},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ", " + c.name);
            RunResult r = run(*p, c.args, inputBytes("b\r\na\r\n"), c.options);
            const int error = e2e::byHost(c.error, c.windowsError);
            if (c.stopLineSeen) {
                expectRuntimeStop(r, error);
            } else {
                EXPECT_TRUE(exitedWith(r, error));
                EXPECT_EQ(r.err, "");
            }
            EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"folder"});
        }
    }
}

// Every byte value but the line end and Ctrl-Z is text: NULs, lone LFs and
// codes 128 to 255 are sorted as unsigned codes and written back as they
// came; a lone CR ends a line, and every line is written with CR LF.
TEST_F(FaultTest, AnyByteValuesPassThroughUnchanged) {
    std::string high;
    for (int code = 128; code <= 255; ++code) high += static_cast<char>(code);
    struct Case {
        const Program* program;
        Bytes input;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {&Mirodane,
         "\xff\xfe end\r"s + "b\0\0b\r\n"s + "\0\r\n"s + "a\nq\n\r"s + high + "\r\n" + "\n\n\r" +
             "\x85\xa0",
         "\0\r\n"s + "\n\n\r\n" + "a\nq\n\r\n" + "b\0\0b\r\n"s + high + "\r\n" + "\x85\xa0\r\n" +
             "\xff\xfe end\r\n"},
        // The trailing blanks go, LFs among them; no other code is a blank.
        {&Karvelin,
         "\xff\xfe end\t\n\r"s + "b\0\0b\r\n"s + "\n\f\r\n" + "\0\r\n"s + "\x85\xa0\r" + "\r" +
             "a\nq\n \r\n" + " \n\r\n" + "\xa0\r\n" + "\r\n" + high,
         "\0\r\n"s + "\x85\xa0\r\n" + "\r\n" + "a\nq\r\n" + "\r\n" + high + "\r\n" + "\r\n" +
             "\xa0\r\n" + "\r\n" + "\xff\xfe end\r\n" + "b\0\0b\r\n"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program->name);
        e2e::writeFile(path("in.bin"), c.input);
        // The LF codes among them are told, once the text went out.
        const std::string notice = "LF line ends, convert to CR LF";
        e2e::expectSortedTelling(run(*c.program, {"<in.bin", ">out.bin"}), "", *c.program, notice);
        EXPECT_EQ(e2e::readFile(path("out.bin")), c.expected);
        e2e::expectSortedTelling(run(*c.program, {}, inputBytes(c.input)), c.expected, *c.program,
                                 notice);
    }
}

}  // namespace
