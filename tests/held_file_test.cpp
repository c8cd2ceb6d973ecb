// A file sorted onto itself, and the lock between runs, on the fake host: the
// held file is replaced whole by one route or the other, or kept byte for
// byte when anything went wrong; a lock another run holds leaves every file
// as it was; a name that another run's result took is opened again, so the
// run sorts what the name holds when its turn comes.
#include <cerrno>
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
using hostfake::Route;

class HeldFile : public fakerun::FakeHost {};

// Lines in the line sorter's format: "line 0001" and on, in descending order.
std::string manyLines(int count, std::size_t length) {
    std::string text;
    for (int i = count; i > 0; --i) {
        std::string line = "line " + std::to_string(100000 + i);
        line.resize(length, '.');
        text += line + "\r\n";
    }
    return text;
}

// The sorted text takes the file's place whole, by a new file renamed over
// it where that file can carry everything the old one had, else in place:
// the same file, its mode kept, every link seeing the new text.
TEST_F(HeldFile, TheSortedTextTakesThePlaceOfTheFileWhole) {
    struct Case {
        const char* name;
        const char* line;
        void (*script)(File& f);
        Route route;
    };
    const Case cases[] = {
        {"through its own name", "<f >f", [](File&) {}, Route::Renamed},
        {"named in another case", "<F >f", [](File&) {}, Route::Renamed},
        {"given as standard input", ">f", [](File&) { hostfake::inputFromFile("f"); },
         Route::Renamed},
        {"a directory that refuses the rename", "<f >f",
         [](File&) { hostfake::system().renameRefused = true; }, Route::InPlace},
        {"a mode the new file cannot carry", "<f >f",
         [](File& f) {
             f.mode = 02664;
             hostfake::system().modeRefused = true;
         },
         Route::InPlace},
        {"a second link", "<f >g", [](File&) { hostfake::addLink("f", "g"); }, Route::InPlace},
        {"reads of 3 bytes", "<f >f", [](File& f) { f.readChunk = 3; }, Route::Renamed},
        {"reads of 3 bytes, in place", "<f >f",
         [](File& f) {
             f.readChunk = 3;
             hostfake::system().renameRefused = true;
         },
         Route::InPlace},
    };
    for (const fakerun::Program* p : BothPrograms)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            hostfake::reset();
            File& f = hostfake::addFile("f", p->input);
            c.script(f);
            const unsigned mode = f.mode;
            const int id = f.id;
            const fakerun::Seen seen = run(*p, c.line);
            EXPECT_EQ(seen.console, "");
            EXPECT_EQ(seen.output, "");
            EXPECT_EQ(bytesOf("f"), p->sorted);
            if (hostfake::find("g")) {
                EXPECT_EQ(bytesOf("g"), p->sorted);
            }
            EXPECT_EQ(hostfake::lastRoute(), c.route);
            EXPECT_EQ(hostfake::find("f")->mode, mode);
            EXPECT_EQ(hostfake::find("f")->id == id, c.route == Route::InPlace);
        }
}

// Whatever went wrong, before the replacement or in it, the file keeps its
// text byte for byte, and the run tells why in one line.
TEST_F(HeldFile, AFileSortedOntoItselfIsKeptWhenAnythingWentWrong) {
    const std::string longLine(300, 'x');
    struct Case {
        const char* name;
        std::string text;
        void (*script)(File& f);
        const char* message;
    };
    const Case cases[] = {
        {"LF line ends", "b\na\n", [](File&) {}, "LF line ends, file not changed"},
        {"a line over 255", longLine + "\r\na\r\n", [](File&) {},
         "Line over 255 characters, file not changed"},
        {"text behind a Ctrl-Z",
         "b\r\na\r\n\x1a"
         "c\r\n",
         [](File&) {}, "Text after Ctrl-Z, file not changed"},
        {"an LF behind a cut",
         longLine + "\n\r\n\x1a"
                    "c",
         [](File&) {}, "LF line ends, file not changed"},
        {"a read that fails inside a line", "pear\r\napple\r\nfig\r\n",
         [](File& f) {
             f.readFailsAt = 8;
             f.readError = EIO;
         },
         "Read error"},
        {"a 5001st line", manyLines(5001, 9), [](File&) {}, "Too many lines"},
        {"no room in the arena", manyLines(3000, 255), [](File&) {}, "Out of memory"},
        {"a disk too full for the new file", "pear\r\napple\r\nfig\r\n",
         [](File&) { hostfake::system().spaceLeft = 4; }, "Write error"},
        {"a disk too full to rewrite in place", "b\r\na",
         [](File&) {
             hostfake::system().spaceLeft = 0;
             hostfake::system().renameRefused = true;
         },
         "Write error"},
        {"EIO writing the new file", "pear\r\napple\r\nfig\r\n",
         [](File& f) {
             f.writeFailsAt = 2;
             f.writeError = EIO;
         },
         "Write error"},
        {"another run sorting it", "b\r\na\r\n",
         [](File& f) { f.otherRun = hostfake::OtherRun::Writing; },
         "File in use, file not changed"},
        {"another run reading it", "b\r\na\r\n",
         [](File& f) { f.otherRun = hostfake::OtherRun::Reading; },
         "File in use, file not changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostfake::reset();
        File& f = hostfake::addFile("f", c.text);
        c.script(f);
        const int id = f.id;
        const fakerun::Seen seen = run(Mirodane, "<f >f");
        EXPECT_EQ(seen.console, report(Mirodane, c.message));
        EXPECT_EQ(seen.output, "");
        EXPECT_EQ(seen.exitCode, 0);
        EXPECT_EQ(bytesOf("f"), c.text);
        EXPECT_EQ(hostfake::find("f")->id, id);
        EXPECT_EQ(hostfake::lastRoute(), Route::None);
    }
}

// A lock that another run holds for longer than a run waits: nothing is
// read into an output, nothing emptied, and the run says so.
TEST_F(HeldFile, ALockAnotherRunHoldsLeavesEveryFileAsItWas) {
    struct Case {
        const char* name;
        const char* line;
        const char* locked;
        hostfake::OtherRun lock;
        bool refused;
    };
    const Case cases[] = {
        {"an input another run sorts onto itself", "<in >out", "in", hostfake::OtherRun::Writing,
         true},
        {"standard input, a file another run sorts onto itself", ">out", "in",
         hostfake::OtherRun::Writing, true},
        {"an input another run reads", "<in >out", "in", hostfake::OtherRun::Reading, false},
        {"an output another run writes", "<in >out", "out", hostfake::OtherRun::Writing, true},
        {"an output another run reads", "<in >out", "out", hostfake::OtherRun::Reading, true},
    };
    for (const fakerun::Program* p : BothPrograms)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p->name) + ": " + c.name);
            hostfake::reset();
            hostfake::addFile("in", p->input);
            hostfake::addFile("out", "old text\r\n");
            if (c.line[0] != '<') hostfake::inputFromFile("in");
            hostfake::find(c.locked)->otherRun = c.lock;
            const fakerun::Seen seen = run(*p, c.line);
            EXPECT_EQ(seen.console, c.refused ? report(*p, "File in use, file not changed") : "");
            EXPECT_EQ(bytesOf("out"), c.refused ? "old text\r\n" : p->sorted);
            EXPECT_EQ(bytesOf("in"), p->input);
            EXPECT_EQ(seen.exitCode, 0);
        }
}

// Another run renamed its result over a name the moment this run got the
// lock: this run works on what the name now holds, and never on the file
// that lost it.
TEST_F(HeldFile, ANameThatLostItsFileIsOpenedAgain) {
    struct Case {
        const char* name;
        const char* line;
        const char* takenOver;
        const char* result;
    };
    const Case cases[] = {
        {"a file sorted onto itself", "<f >f", "f", "f"},
        {"an input", "<f >out", "f", "out"},
        {"an output", "<in >out", "out", "out"},
    };
    const std::string newer = "delta\r\ncharlie\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostfake::reset();
        hostfake::addFile("in", newer);
        hostfake::addFile("f", "bravo\r\nalpha\r\n");
        hostfake::addFile("out", "old text\r\n");
        const bool output = std::string(c.takenOver) == "out";
        File& target = *hostfake::find(c.takenOver);
        target.takenOverAtLock = true;
        target.takeOverBytes = output ? "another run's text\r\n" : newer;
        const fakerun::Seen seen = run(Mirodane, c.line);
        EXPECT_EQ(seen.console, "");
        EXPECT_EQ(bytesOf(c.result), "charlie\r\ndelta\r\n");
    }
}

}  // namespace
