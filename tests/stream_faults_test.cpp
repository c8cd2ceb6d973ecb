// The streams' and the frame's fault paths on the fake host: writes that
// fail or stop short, reads that fail or give less than asked, a report that
// cannot be given, standard handles that are not there, and the one line
// that tells of text a read dropped. Each case is judged by what a user
// sees: the console, standard output, the exit code and the files.
#include <cerrno>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fake_run.h"

namespace {

using fakerun::BothPrograms;
using fakerun::bytesOf;
using fakerun::Mirodane;
using fakerun::report;
using fakerun::run;
using hostfake::File;
using textlib::host::ShortWriteError;

class StreamFaults : public fakerun::FakeHost {};

bool isStopLine(const std::string& line, const std::string& number) {
    return std::regex_match(
        line, std::regex("Runtime error " + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"));
}

// A write that fails keeps what went out before it, and the run reports
// "Write error"; a close that fails does the same after the whole text.
TEST_F(StreamFaults, AFailedWriteKeepsWhatWentOutAndIsAWriteError) {
    constexpr std::size_t All = std::string::npos;
    struct Case {
        const char* name;
        void (*script)(File& output);
        std::size_t kept;
    };
    const Case cases[] = {
        {"a write that accepts fewer bytes",
         [](File& f) {
             f.writeFailsAt = 5;
             f.writeError = ShortWriteError;
         },
         5},
        {"EIO on the first write",
         [](File& f) {
             f.writeFailsAt = 0;
             f.writeError = EIO;
         },
         0},
        {"a disk that fills", [](File&) { hostfake::system().spaceLeft = 7; }, 7},
        {"EIO on the close", [](File& f) { f.closeError = EIO; }, All},
    };
    for (const fakerun::Program* p : BothPrograms)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            hostfake::reset();
            hostfake::addFile("in", p->input);
            c.script(hostfake::addFile("out", ""));
            const fakerun::Seen seen = run(*p, "<in >out");
            EXPECT_EQ(seen.console, report(*p, "Write error"));
            EXPECT_EQ(bytesOf("out"), p->sorted.substr(0, c.kept));
            EXPECT_EQ(seen.output, "");
            EXPECT_EQ(seen.exitCode, 0);
            EXPECT_EQ(bytesOf("in"), p->input);
        }
}

TEST_F(StreamFaults, AFailedWriteOnStandardOutputIsAWriteError) {
    for (const fakerun::Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        hostfake::reset();
        hostfake::standardInput().bytes = p->input;
        hostfake::standardOutput().writeFailsAt = 3;
        hostfake::standardOutput().writeError = EIO;
        const fakerun::Seen seen = run(*p, "");
        EXPECT_EQ(seen.console, report(*p, "Write error"));
        EXPECT_EQ(seen.output, p->sorted.substr(0, 3));
    }
}

// A read that fails while a line is read is "Read error"; one that fails in
// the test for the end of the input stops the run, also where a regular
// file is read whole before its lines. The output named on the command line
// is then left empty, and a file sorted onto itself as it was. Both inputs
// begin "pear" CR LF, so the offsets mean the same in each.
TEST_F(StreamFaults, AFailedReadIsAReadErrorInALineAndAStopAtTheEndTest) {
    struct Case {
        std::size_t failsAt;
        bool stops;
    };
    const Case cases[] = {
        {0, true},   // the first test for the end
        {3, false},  // inside the first line
        {5, false},  // between its CR and its LF
        {6, true},   // right behind its line end, before the next test for the end
    };
    enum Source { Pipe, File, HeldFile };
    const char* const sourceNames[] = {"a pipe", "a file", "a file sorted onto itself"};
    for (const fakerun::Program* p : BothPrograms)
        for (Source source : {Pipe, File, HeldFile})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(p->name) + ": " + sourceNames[source] +
                             ", a read that fails at byte " + std::to_string(c.failsAt));
                hostfake::reset();
                hostfake::File& in =
                    source == Pipe ? hostfake::standardInput() : hostfake::addFile("in", "");
                in.bytes = p->input;
                in.readFailsAt = c.failsAt;
                in.readError = EIO;
                hostfake::addFile("out", "old text\r\n");
                const fakerun::Seen seen = run(*p, source == Pipe   ? ">out"
                                                   : source == File ? "<in >out"
                                                                    : "<in >in");
                if (c.stops) {
                    EXPECT_TRUE(isStopLine(seen.output, "005")) << seen.output;
                    EXPECT_EQ(seen.exitCode, EIO);
                    EXPECT_EQ(seen.console, "");
                } else {
                    EXPECT_EQ(seen.console, report(*p, "Read error"));
                    EXPECT_EQ(seen.output, "");
                    EXPECT_EQ(seen.exitCode, 0);
                }
                if (source == HeldFile) {
                    EXPECT_EQ(bytesOf("in"), p->input);
                    EXPECT_EQ(bytesOf("out"), "old text\r\n");
                } else {
                    EXPECT_EQ(bytesOf("out"), "");
                }
            }
}

// A regular file of more than a block, read whole before its lines, fails
// where the same bytes from a pipe fail, and in the same way: in a line,
// "Read error"; in the test for the end, a run-time stop.
TEST_F(StreamFaults, AFileReadWholeFailsAsItsBlocksWould) {
    for (const fakerun::Program* p : BothPrograms) {
        std::string text;
        while (text.size() < 24000) text += p->input;
        for (std::size_t at : {std::size_t(0), std::size_t(6), std::size_t(16384),
                               std::size_t(20003), text.size() - p->input.size()}) {
            SCOPED_TRACE(std::string(p->name) + ": a read that fails at byte " +
                         std::to_string(at));
            auto runFrom = [&](bool pipe) {
                hostfake::reset();
                File& in = pipe ? hostfake::standardInput() : hostfake::addFile("in", "");
                in.bytes = text;
                in.readFailsAt = at;
                in.readError = EIO;
                hostfake::addFile("out", "old text\r\n");
                fakerun::Seen seen = run(*p, pipe ? ">out" : "<in >out");
                return seen.console + "|" + seen.output + "|" + std::to_string(seen.exitCode) +
                       "|" + bytesOf("out");
            };
            EXPECT_EQ(runFrom(false), runFrom(true));
        }
    }
}

// A failure to close the input is ignored: the run ends as it would.
TEST_F(StreamFaults, AFailedCloseOfTheInputIsIgnored) {
    for (const char* line : {"<in >out", "<in >in"}) {
        SCOPED_TRACE(line);
        hostfake::reset();
        hostfake::addFile("in", Mirodane.input).closeError = EIO;
        const fakerun::Seen seen = run(Mirodane, line);
        EXPECT_EQ(seen.console, "");
        EXPECT_EQ(bytesOf(std::string(line) == "<in >in" ? "in" : "out"), Mirodane.sorted);
    }
}

// A help file whose lock another run holds is left as it was, and the run
// says so on the console; a lock is not an error number to stop with.
TEST_F(StreamFaults, AHelpFileInUseIsLeftAsItWas) {
    for (auto lock : {hostfake::OtherRun::Reading, hostfake::OtherRun::Writing}) {
        hostfake::reset();
        hostfake::addFile("help", "old text\r\n").otherRun = lock;
        const fakerun::Seen seen = run(Mirodane, "/H >help");
        EXPECT_EQ(seen.console, report(Mirodane, "File in use, file not changed"));
        EXPECT_EQ(seen.output, "");
        EXPECT_EQ(seen.exitCode, 0);
        EXPECT_EQ(bytesOf("help"), "old text\r\n");
    }
}

// Reads that give less than they were asked for, from a pipe or a regular
// file, and a file read in blocks for want of memory for its whole text,
// change nothing that a user sees: the same output, the same report.
TEST_F(StreamFaults, ShortReadsGiveWhatWholeReadsGive) {
    const std::string longLine(300, 'x');
    // A text of no bytes stands for the program's own input, Repeat times
    // over.
    struct Text {
        const char* name;
        std::string bytes;
        int repeat = 1;
    };
    const Text texts[] = {
        {"the program's own input", ""},
        {"text behind a Ctrl-Z",
         "b\r\na\r\n\x1a"
         "c\r\n"},
        {"a line cut at 255", longLine + "\r\nb\r\na"},
        {"LF line ends", "b\na\n"},
        {"a CR at the very end", "b\r\na\r"},
        {"more than a block", "", 1200},
    };
    struct Reads {
        const char* name;
        std::size_t chunk;
        bool noMemory;
    };
    const Reads variants[] = {
        {"reads of 1 byte", 1, false},
        {"reads of 2 bytes", 2, false},
        {"reads of 3 bytes", 3, false},
        {"reads of 7 bytes", 7, false},
        {"no memory for the whole text", 0, true},
    };
    for (const fakerun::Program* p : BothPrograms)
        for (const Text& t : texts)
            for (bool named : {false, true}) {
                std::string bytes = t.bytes;
                for (int i = 0; t.bytes.empty() && i < t.repeat; ++i) bytes += p->input;
                const std::string line = named ? "<in >out" : ">out";
                auto start = [&](const Reads& reads) {
                    hostfake::reset();
                    File& in = named ? hostfake::addFile("in", bytes) : hostfake::standardInput();
                    in.bytes = bytes;
                    in.readChunk = reads.chunk;
                    hostfake::system().textMemoryRefused = reads.noMemory;
                };
                start({"whole reads", 0, false});
                const fakerun::Seen whole = run(*p, line);
                const std::string wholeOutput = bytesOf("out");
                for (const Reads& reads : variants) {
                    SCOPED_TRACE(std::string(p->name) + ": " + t.name +
                                 (named ? ", a file, " : ", a pipe, ") + reads.name);
                    start(reads);
                    const fakerun::Seen seen = run(*p, line);
                    EXPECT_EQ(seen.console, whole.console);
                    EXPECT_EQ(seen.output, whole.output);
                    EXPECT_EQ(bytesOf("out"), wholeOutput);
                }
            }
}

// A regular file that another program cuts between the question of its
// size and its read gives what it then held, read whole: as much as a run
// on that shorter file writes, also onto itself.
TEST_F(StreamFaults, AFileCutBeforeItsReadGivesWhatItHeld) {
    for (const fakerun::Program* p : BothPrograms)
        for (const char* line : {"<in >out", "<in >in"})
            for (std::size_t size : {std::size_t(0), std::size_t(20000), std::size_t(20003)}) {
                SCOPED_TRACE(std::string(p->name) + " " + line + ", cut to " +
                             std::to_string(size));
                std::string text;
                while (text.size() < 40000) text += p->input;
                const std::string result = std::string(line) == "<in >in" ? "in" : "out";
                hostfake::reset();
                hostfake::addFile("in", text.substr(0, size));
                const fakerun::Seen shorter = run(*p, line);
                const std::string expected = bytesOf(result);
                hostfake::reset();
                hostfake::addFile("in", text).cutAtFirstRead = size;
                const fakerun::Seen seen = run(*p, line);
                EXPECT_EQ(seen.console, shorter.console);
                EXPECT_EQ(bytesOf(result), expected);
            }
}

// The report has nowhere else to go: a console or a help file that cannot
// be written stops the run with the error's number.
TEST_F(StreamFaults, AReportThatCannotBeWrittenStopsTheRun) {
    struct Case {
        const char* name;
        const char* line;
        bool helpFile;
        int error;
        const char* number;
    };
    const Case cases[] = {
        {"EIO on the console", "<missing", false, EIO, "005"},
        {"a console write that accepts fewer bytes", "<missing", false, ShortWriteError, "101"},
        {"EIO on the help file", "/H >help", true, EIO, "005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostfake::reset();
        File& target = c.helpFile ? hostfake::addFile("help", "old text\r\n") : hostfake::console();
        target.writeFailsAt = 2;
        target.writeError = c.error;
        const fakerun::Seen seen = run(Mirodane, c.line);
        EXPECT_TRUE(isStopLine(seen.output, c.number)) << seen.output;
        EXPECT_EQ(seen.exitCode, c.error);
    }
}

// The help text of /H written into a file replaces what the file held.
TEST_F(StreamFaults, HelpIntoAFileReplacesItsText) {
    const std::string help = run(Mirodane, "/H").output;
    ASSERT_NE(help, "");
    hostfake::reset();
    hostfake::addFile("help", std::string(20000, 'z'));
    const fakerun::Seen seen = run(Mirodane, "/H >help");
    EXPECT_EQ(bytesOf("help"), help);
    EXPECT_EQ(seen.console, "");
    EXPECT_EQ(seen.output, "");
}

// What cannot be opened as an input is "File not found"; what cannot be
// opened as an output is "File creation error"; an output named after a
// missing input is never made.
TEST_F(StreamFaults, OpenFailuresAreReported) {
    struct Case {
        const char* name;
        const char* line;
        void (*script)();
        const char* message;
    };
    const Case cases[] = {
        {"standard input closed", ">out", [] { hostfake::closeStandardInput(); }, "File not found"},
        {"standard input a directory", ">out",
         [] {
             hostfake::addFile("d", "", 0755, hostfake::Kind::Directory);
             hostfake::inputFromFile("d");
         },
         "File not found"},
        {"a directory as input", "<d >out",
         [] { hostfake::addFile("d", "", 0755, hostfake::Kind::Directory); }, "File not found"},
        {"a missing input", "<missing >out", [] {}, "File not found"},
        {"standard output closed", "<in",
         [] {
             hostfake::addFile("in", "b\r\n");
             hostfake::closeStandardOutput();
         },
         "File creation error"},
        {"a directory as output", "<in >d",
         [] {
             hostfake::addFile("in", "b\r\n");
             hostfake::addFile("d", "", 0755, hostfake::Kind::Directory);
         },
         "File creation error"},
        {"a FIFO as its own output", "<p >p",
         [] { hostfake::addFile("p", "b\r\na\r\n", 0644, hostfake::Kind::Pipe); },
         "File creation error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostfake::reset();
        c.script();
        const fakerun::Seen seen = run(Mirodane, c.line);
        EXPECT_EQ(seen.console, report(Mirodane, c.message));
        EXPECT_EQ(seen.output, "");
        EXPECT_EQ(hostfake::find("out"), nullptr);
        if (hostfake::File* p = hostfake::find("p")) {
            EXPECT_EQ(p->bytes, "b\r\na\r\n");
        }
    }
}

// With an output that is not the input, text a read dropped is written as
// read, and one line tells of it, unless another message is given.
TEST_F(StreamFaults, DroppedTextIsToldOnce) {
    const std::string longLine(300, 'x');
    const std::string kept(255, 'x');
    struct Case {
        const char* name;
        const fakerun::Program* program;
        std::string bytes;
        bool fromPipe;
        std::string written;
        const char* message;  // null: none
    };
    const Case cases[] = {
        {"LF line ends", &Mirodane, "b\na\n", false, "b\na\n\r\n",
         "LF line ends, convert to CR LF"},
        {"LF line ends in a paragraph", &fakerun::Karvelin, "b\na\n", false, "b\na\r\n",
         "LF line ends, convert to CR LF"},
        {"a line cut", &Mirodane, longLine + "\r\na\r\n", false, "a\r\n" + kept + "\r\n",
         "Line over 255 characters, cut"},
        {"an LF in the part cut off", &Mirodane, longLine + "\n\r\n", false, kept + "\r\n",
         "LF line ends, convert to CR LF"},
        {"text behind a Ctrl-Z", &Mirodane,
         "b\r\na\r\n\x1a"
         "c\r\n",
         false, "a\r\nb\r\n", "Text after Ctrl-Z, not read"},
        {"a cut line and text behind a Ctrl-Z", &Mirodane,
         longLine + "\r\n\x1a"
                    "c",
         false, kept + "\r\n", "Line over 255 characters, cut"},
        {"only Ctrl-Z codes behind the Ctrl-Z", &Mirodane, "b\r\na\r\n\x1a\x1a\x1a", false,
         "a\r\nb\r\n", nullptr},
        {"a pipe is not read past its Ctrl-Z", &Mirodane,
         "b\r\na\r\n\x1a"
         "c\r\n",
         true, "a\r\nb\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostfake::reset();
        if (c.fromPipe) hostfake::standardInput().bytes = c.bytes;
        else hostfake::addFile("in", c.bytes);
        const fakerun::Seen seen = run(*c.program, c.fromPipe ? ">out" : "<in >out");
        EXPECT_EQ(bytesOf("out"), c.written);
        EXPECT_EQ(seen.console, c.message ? report(*c.program, c.message) : "");
        EXPECT_EQ(seen.exitCode, 0);
    }
}

TEST_F(StreamFaults, AnotherMessageTakesThePlaceOfTheDroppedTextLine) {
    hostfake::addFile("in", "b\na\n");
    hostfake::addFile("out", "").writeFailsAt = 0;
    hostfake::find("out")->writeError = EIO;
    const fakerun::Seen seen = run(Mirodane, "<in >out");
    EXPECT_EQ(seen.console, report(Mirodane, "Write error"));
}

}  // namespace
