// What the shared run does the same way in both sorters: a missing input or
// an output that cannot be created, and the usage and help runs, whose help
// text goes to the console or to the output.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::BothPrograms;
using e2e::exitedWith;
using e2e::expectMessage;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::Program;
using e2e::RunResult;

class FrameTest : public e2e::ProgramTest {};

using Arguments = std::vector<std::string>;

TEST_F(FrameTest, MissingInputIsFileNotFoundAndTheOutputIsNotTouched) {
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        // Written anew for each program, so neither depends on what the other's runs left.
        e2e::writeFile(path("out.txt"), "kept\r\n");
        expectMessage(run(*p, {"<missing.txt", ">out.txt"}), *p, "File not found");
        EXPECT_EQ(e2e::readFile(path("out.txt")), "kept\r\n");

        // The run above shows that an existing output keeps its bytes; this one shows that an
        // absent output is not created either.
        expectMessage(run(*p, {"<missing.txt", ">new.txt"}), *p, "File not found");
        EXPECT_FALSE(e2e::fileExists(path("new.txt")));
    }
}

TEST_F(FrameTest, OutputInAMissingDirectoryIsFileCreationError) {
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("in.txt"), e2e::itemsText(*p, {"b", "a"}));
        expectMessage(run(*p, {"<in.txt", ">no/such/dir/out.txt"}), *p, "File creation error");
        // The same failure with the items coming through standard input, where no named input has
        // to be opened first.
        expectMessage(run(*p, {">nodir/out.txt"}, inputBytes("x\r\n")), *p, "File creation error");
    }
}

TEST_F(FrameTest, UsageErrorsShowTheHelpOnTheConsoleAndHelpRunsOnTheOutput) {
    struct Case {
        Arguments args;
        bool helpOnOutput;  // else on the console
    };
    // Switches may share an argument, as in /DH, and one wrong argument outweighs /H whether it
    // comes before or after it: "/H", "/X" and "/X", "/H" both put the help on the console. A help
    // run does not report a missing input, so "<missing.txt", "/H" still ends with exit code 0 and
    // the help on the output.
    const std::vector<Case> cases = {
        {{"input.txt"}, false},
        {{"/"}, false},
        {{"/D/"}, false},
        {{"/X"}, false},
        {{"/K1,"}, false},
        {{"/H"}, true},
        {{"/h"}, true},
        {{"/DH"}, true},
        {{"/K2/DH"}, true},
        {{"/D", "/H"}, true},
        {{"<missing.txt", "/H"}, true},
        {{"/H", "/X"}, false},
        {{"/HX"}, false},
        {{"/X", "/H"}, false},
        {{"word", "/H"}, false},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(e2e::traceName(*p, ::testing::PrintToString(c.args)));
            // The input is sortable, so a run that went on to sort would add the items to the
            // output and fail the comparison below.
            RunResult r = run(*p, c.args, inputBytes(e2e::itemsText(*p, {"b", "a"})));
            EXPECT_TRUE(exitedWith(r, 0));
            // Both streams are compared whole, so help text that went to both, or to the wrong
            // one, fails the case.
            EXPECT_EQ(r.out, c.helpOnOutput ? p->helpText : "");
            EXPECT_EQ(r.err, c.helpOnOutput ? "" : p->helpText);
        }
    }
}

TEST_F(FrameTest, HelpRunWritesTheHelpIntoTheNamedOutput) {
    const std::vector<Arguments> runs = {
        {"/H", ">help.txt"}, {">help.txt", "/H"}, {">help.txt", "/DH"}};
    for (const Program* p : BothPrograms) {
        for (const Arguments& args : runs) {
            SCOPED_TRACE(e2e::traceName(*p, ::testing::PrintToString(args)));
            // Old contents of 2000 bytes show whether the file is replaced: if the help were
            // appended, or written over the start with a longer old tail left behind, some x would
            // remain and the comparison would fail.
            e2e::writeFile(path("help.txt"), std::string(2000, 'x'));
            // The empty expectation means that nothing went to standard output or the console, so
            // the help went to the named file alone.
            expectSorted(run(*p, args, inputBytes(e2e::itemsText(*p, {"b", "a"}))), "");
            EXPECT_EQ(e2e::readFile(path("help.txt")), p->helpText);
        }
    }
}

TEST_F(FrameTest, UsageErrorCreatesNoOutput) {
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        // The output is named before the wrong switch, so a program that created the file as soon
        // as it met the name would be caught here.
        RunResult r = run(*p, {">out.txt", "/X"}, inputBytes(e2e::itemsText(*p, {"b", "a"})));
        EXPECT_TRUE(exitedWith(r, 0));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, p->helpText);
        EXPECT_FALSE(e2e::fileExists(path("out.txt")));
    }
}

}  // namespace
