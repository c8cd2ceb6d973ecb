// What the host decides and a user can see, shown on both sorters, with the
// Windows programs' expectation beside the POSIX one where it differs:
// how the arguments become the command tail and when a command line is
// refused, how file names are found and created, long names, breaks,
// signals ignored at start and broken pipes, the mode of a new output
// file, and which devices get every write call at once.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::Bytes;
using e2e::descendingItems;
using e2e::exitedWith;
using e2e::expectMessage;
using e2e::expectRuntimeStop;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::itemsText;
using e2e::Karvelin;
using e2e::Mirodane;
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;

using e2e::BothPrograms;
using e2e::traceName;

class HostTest : public e2e::ProgramTest {
protected:
    // The help text on the console, nothing on standard output.
    void expectHelp(const RunResult& r, const Program& p) {
        EXPECT_TRUE(exitedWith(r, 0));
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, p.helpFirstLine.size()), p.helpFirstLine);
    }
};

// On Windows the tail is the command line as the system holds it, as wine
// builds it from the arguments: an argument with a space in double quotes,
// a double quote inside as \", an empty argument as "". The tokenizer reads
// that text as it stands.
TEST_F(HostTest, ArgumentsAreJoinedIntoOneCommandTail) {
    enum Outcome { Ascending, Descending, Help, EmptyStandardInput };
    struct Case {
        const char* name;
        std::string file;  // holds the items "b <file>" and "a <file>"
        std::vector<std::string> args;
        Outcome outcome;
        Outcome windows;
    };
    const std::vector<Case> cases = {
        {"a name with a space stays one argument",
         "my file.txt",
         {"<my file.txt"},
         Ascending,
         Ascending},
        // Windows: the quote written as \" ends the quoted argument.
        {"a name with a space and a double quote",
         "say \"hi\" now",
         {"<say \"hi\" now"},
         Ascending,
         Help},
        {"a quote inside a word needs no enclosing",
         "it's.txt",
         {"<it's.txt"},
         Ascending,
         Ascending},
        // Windows: the apostrophe opens a quoted argument that runs to the end.
        {"an argument that begins with a quote keeps it", "in.txt", {"'<in.txt"}, Help, Ascending},
        // Windows: the empty quoted argument ends the arguments.
        {"an empty argument is skipped",
         "in.txt",
         {"/D", "", "<in.txt"},
         Descending,
         EmptyStandardInput},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            const std::string a = "a " + c.file;
            const std::string b = "b " + c.file;
            e2e::writeFile(path(c.file), itemsText(*p, {b, a}));
            RunResult r = run(*p, c.args);
            const Outcome outcome = e2e::byHost(c.outcome, c.windows);
            if (outcome == Help) expectHelp(r, *p);
            else if (outcome == EmptyStandardInput) expectSorted(r, "");
            else
                expectSorted(
                    r, itemsText(*p, outcome == Ascending ? std::vector{a, b} : std::vector{b, a}));
        }
    }
}

// A command line that the 127 characters and ten arguments of the tail
// cannot hold whole could name another file or lose an option, so it is
// refused before anything is opened; one that just fits is sorted.
TEST_F(HostTest, CommandLineThatCannotBeHeldWholeIsRefused) {
    struct Case {
        const char* name;
        std::string folder;  // holds data.txt
        std::vector<std::string> args;
        bool refused;
        bool refusedOnWindows;  // the tail keeps the space behind the program name
    };
    // "<D/data.txt >D/data.txt.sorted /D" is 31 characters and twice D.
    const std::string d48(48, 'd');
    const std::string d49(49, 'd');
    auto sortInto = [](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args = {"<" + folder + "/data.txt",
                                         ">" + folder + "/data.txt.sorted"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> eightMore(8, "/D");
    const std::vector<std::string> nineMore(9, "/D");
    std::vector<std::string> tenAndEmpty = eightMore;
    tenAndEmpty.insert(tenAndEmpty.begin() + 2, "");
    tenAndEmpty.push_back("");
    const std::vector<Case> cases = {
        {"a joined text of 129 characters", d49, sortInto(d49, {"/D"}), true, true},
        {"a joined text of 127 characters", d48, sortInto(d48, {"/D"}), false, true},
        {"an eleventh argument", "f", sortInto("f", nineMore), true, true},
        {"ten arguments", "f", sortInto("f", eightMore), false, false},
        // Windows: the first empty argument ends the arguments behind two /D.
        {"ten arguments and empty ones", "f", sortInto("f", tenAndEmpty), false, false},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::removeTree(path(c.folder));
            makeDir(c.folder);
            const Bytes unsorted = itemsText(*p, {"a", "c", "b"});
            e2e::writeFile(path(c.folder + "/data.txt"), unsorted);
            RunResult r = run(*p, c.args);
            EXPECT_TRUE(e2e::readFile(path(c.folder + "/data.txt")) == unsorted);
            if (e2e::byHost(c.refused, c.refusedOnWindows)) {
                expectHelp(r, *p);
                EXPECT_EQ(e2e::listDirectory(path(c.folder)), std::vector<std::string>{"data.txt"});
            } else {
                expectSorted(r, "");
                EXPECT_EQ(e2e::readFile(path(c.folder + "/data.txt.sorted")),
                          itemsText(*p, {"c", "b", "a"}));
            }
        }
    }
}

// An argument that holds both kinds of quote cannot be protected by the
// join: the tokenizer would split it, or end the list early behind an empty
// quoted argument, and the run would act on another command line than the
// one typed. It is refused before anything is opened.
TEST_F(HostTest, TailTheTokenizerWouldChangeIsRefused) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "the Windows programs read the command line as typed; nothing is rebuilt "
                        "from arguments";
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"an empty quoted argument that ends the list",
         {"<in.txt", ">important.txt", "\"\"'", ">scratch.txt"}},
        {"one argument the tokenizer splits in two", {"<in.txt", ">important.txt <zz\"'"}},
        {"a quote at the start holding both", {"<in.txt", "'\" >important.txt"}},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::removeTree(dir);
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            e2e::writeFile(path("in.txt"), itemsText(*p, {"b", "a"}));
            expectHelp(run(*p, c.args), *p);
            EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"in.txt"})
                << "a file was created";
        }
    }
}

// A name of more than 79 characters is never cut to the name of another
// file; 79 characters are taken whole.
TEST_F(HostTest, LongNamesAreRefusedNotCut) {
    const std::string n79(79, 'n');
    const std::string n80(80, 'n');
    enum Outcome { Sorted, NotFound, NotCreated, StopWith36 };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"an input of 80 characters", {"<" + n80}, NotFound},
        {"an output of 80 characters", {"<in.txt", ">" + n80}, NotCreated},
        {"the help into a name of 80 characters", {"/H", ">" + n80}, StopWith36},
        {"an input of 79 characters", {"<" + n79}, Sorted},
        {"an output of 79 characters", {"<in.txt", ">" + n79}, Sorted},
    };
    for (const Program* p : BothPrograms) {
        const Bytes kept = itemsText(*p, {"kept"});
        const Bytes in = itemsText(*p, {"b", "a"});
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::writeFile(path(n79), kept);
            e2e::writeFile(path("in.txt"), in);
            RunResult r = run(*p, c.args);
            switch (c.outcome) {
                case Sorted:
                    expectSorted(r, c.args.size() == 1 ? kept : "");
                    if (c.args.size() == 2) {
                        EXPECT_EQ(e2e::readFile(path(n79)), itemsText(*p, {"a", "b"}));
                    }
                    break;
                case NotFound: expectMessage(r, *p, "File not found"); break;
                case NotCreated: expectMessage(r, *p, "File creation error"); break;
                case StopWith36:
                    expectRuntimeStop(
                        r, e2e::byHost(ENAMETOOLONG, e2e::windows_error::FilenameTooLong));
                    break;
            }
            if (c.outcome != Sorted) {
                EXPECT_EQ(e2e::readFile(path(n79)), kept);
                EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"in.txt", n79}));
            }
        }
    }
}

// Names keep the case they were typed in. An input that does not exist as
// typed is looked up component by component ignoring case, the first match
// in byte order winning; an output is created exactly as typed. On Windows
// the system matches case itself, and a folder cannot hold two names that
// differ only in case: where this folder does, wine takes either.
TEST_F(HostTest, InputNamesAreMatchedIgnoringCaseWhenNotFoundAsTyped) {
    makeDir("Sub");
    makeDir("Sub/Deep");
    const std::vector<std::string> files = {"data.txt",       "DATA.TXT", "Sub/inner.txt",
                                            "Sub/Deep/f.txt", "aB.txt",   "Ab.txt"};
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
    const std::vector<std::string> caseTwins = {"Data.txt", "ab.TXT", "./sub/../DATA.txt"};
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.typed));
            if (e2e::windowsPrograms() &&
                std::find(caseTwins.begin(), caseTwins.end(), c.typed) != caseTwins.end()) {
                continue;
            }
            RunResult r = run(*p, {"<" + c.typed});
            if (c.found.empty()) expectMessage(r, *p, "File not found");
            else expectSorted(r, "from " + c.found + "\r\n");
        }
    }
}

// On Windows a name that differs only in case names the file that is there.
TEST_F(HostTest, OutputNamesAreCreatedExactlyAsTyped) {
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::removeTree(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        e2e::writeFile(path("out.txt"), "kept\r\n");
        expectSorted(run(*p, {">OUT.TXT"}, inputBytes(itemsText(*p, {"b", "a"}))), "");
        expectSorted(run(*p, {">New.Txt"}, inputBytes("x\r\n")), "");
        if (e2e::windowsPrograms()) {
            EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"New.Txt", "out.txt"}));
            EXPECT_EQ(e2e::readFile(path("out.txt")), itemsText(*p, {"a", "b"}));
            continue;
        }
        EXPECT_EQ(e2e::listDirectory(dir),
                  (std::vector<std::string>{"New.Txt", "OUT.TXT", "out.txt"}));
        EXPECT_EQ(e2e::readFile(path("OUT.TXT")), itemsText(*p, {"a", "b"}));
        EXPECT_EQ(e2e::readFile(path("out.txt")), "kept\r\n");
        // The input found by its case, the output made under the name as
        // typed: the output it just made does not take the input's place.
        e2e::writeFile(path("in.txt"), itemsText(*p, {"d", "c"}));
        expectSorted(run(*p, {"<IN.TXT", ">IN.TXT"}), "");
        EXPECT_EQ(e2e::readFile(path("IN.TXT")), itemsText(*p, {"c", "d"}));
        EXPECT_EQ(e2e::readFile(path("in.txt")), itemsText(*p, {"d", "c"}));
    }
}

// A break while the program waits for more input ends it at once: items
// already read are neither sorted nor written.
TEST_F(HostTest, InterruptWhileWaitingForInputEndsTheRunWith255) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
    struct Case {
        std::vector<std::string> waiting;  // the items in the pipe before the program starts
        std::vector<std::string> args;
        bool openPipe;  // standard input is a pipe of the harness instead
    };
    const std::vector<Case> cases = {
        {{}, {}, false},          {{}, {">out.txt"}, false},
        {{"b", "a"}, {}, false},  {{"b", "a"}, {">out.txt"}, false},
        {{}, {">out.txt"}, true},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, ::testing::PrintToString(c.args) + " after " +
                                           ::testing::PrintToString(c.waiting) +
                                           (c.openPipe ? ", open pipe" : "")));
            const Bytes waiting = c.waiting.empty() ? "" : itemsText(*p, c.waiting);
            // The test holds the pipe open for writing, so the program never
            // sees its end.
            int writer = ::open(path("pipe").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            ASSERT_EQ(::write(writer, waiting.data(), waiting.size()),
                      static_cast<ssize_t>(waiting.size()));
            e2e::writeFile(path("out.txt"), "old\r\n");
            bool waited = false;
            const e2e::Input input =
                c.openPipe ? e2e::inputOpenPipe() : e2e::inputFile(path("pipe"));
            RunResult r = run(*p, c.args, input, e2e::interruptWhenWaiting(waited));
            ::close(writer);
            EXPECT_TRUE(waited) << "the program never waited for input";
            EXPECT_TRUE(exitedWith(r, 255));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            // A named output is only emptied once the input was read whole:
            // a break before that leaves it as it was.
            EXPECT_EQ(e2e::readFile(path("out.txt")), "old\r\n");
        }
    }
}

// A background job of a shell starts with SIGINT ignored, nohup with
// SIGHUP ignored: such a signal leaves the run going, and it ends as usual.
TEST_F(HostTest, SignalIgnoredAtStartStaysIgnored) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "Windows programs have no POSIX signals; wine turns SIGINT into Ctrl-C "
                        "whatever the parent "
                        "ignored. CtrlCDisabledAtStartStaysDisabled shows a Windows parent's "
                        "disabled Ctrl-C";
    }
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
    const std::vector<int> signals = {SIGINT, SIGHUP, SIGTERM};
    for (const Program* p : BothPrograms) {
        for (int s : signals) {
            SCOPED_TRACE(traceName(*p, "signal " + std::to_string(s)));
            int writer = ::open(path("pipe").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            const Bytes items = itemsText(*p, {"b", "a"});
            RunOptions options;
            options.ignoredSignals = {s};
            bool waited = false;
            bool alive = false;
            options.whileRunning = [&](pid_t pid) {
                waited = e2e::waitUntilWaiting(pid, 0);
                ::kill(pid, s);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                alive = e2e::waitUntilWaiting(pid, 0, 100);
                ssize_t n = ::write(writer, items.data(), items.size());
                (void)n;
                ::close(writer);
            };
            RunResult r = run(*p, {}, e2e::inputFile(path("pipe")), options);
            EXPECT_TRUE(waited) << "the program never waited for input";
            EXPECT_TRUE(alive) << "the signal ended the run";
            expectSorted(r, itemsText(*p, {"a", "b"}));
        }
    }
}

// The process that runs Binary and sleeps reading the file at Path,
// wherever it stands in the process tree; -1 when none comes within the
// time limit.
pid_t programReading(const std::string& binary, const std::string& path, int timeoutMs = 12000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string command;
            if (!std::getline(cmdline, command, '\0') || command != binary) continue;
            const pid_t pid = static_cast<pid_t>(std::stol(name));
            if (e2e::waitUntilReading(pid, path, 1)) return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// A Windows program started with Ctrl-C disabled (by a parent that made it
// a new process group, here the test helper start_without_ctrl_c.exe of the
// Windows build) keeps it disabled: a Ctrl-C leaves the run going, and it
// ends as usual. Wine turns SIGINT into Ctrl-C.
TEST_F(HostTest, CtrlCDisabledAtStartStaysDisabled) {
    if (!e2e::windowsPrograms()) {
        GTEST_SKIP() << "Windows programs only; SignalIgnoredAtStartStaysIgnored shows it on POSIX";
    }
    const std::string starter = e2e::windowsTestHelper("start_without_ctrl_c.exe");
    ASSERT_TRUE(e2e::fileExists(starter)) << starter;
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        int writer = ::open(path("pipe").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const Bytes items = itemsText(*p, {"b", "a"});
        RunOptions options;
        options.cwd = dir;
        bool waited = false;
        bool alive = false;
        options.whileRunning = [&](pid_t) {
            pid_t program = programReading(p->binary, path("pipe"));
            waited = program > 0;
            if (program > 0) ::kill(program, SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            alive = program > 0 && e2e::waitUntilReading(program, path("pipe"), 100);
            ssize_t n = ::write(writer, items.data(), items.size());
            (void)n;
            ::close(writer);
        };
        RunResult r = e2e::run(starter, {p->binary}, e2e::inputFile(path("pipe")), options);
        EXPECT_TRUE(waited) << "the program never waited for input";
        EXPECT_TRUE(alive) << "the Ctrl-C ended the run";
        expectSorted(r, itemsText(*p, {"a", "b"}));
    }
}

TEST_F(HostTest, ReaderThatStopsEarlyEndsTheProgramQuietly) {
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        // 5000 items of 100 characters: far more than a pipe holds.
        expectQuietEndWhenTheReaderStops(*p, descendingItems(*p, 5000, 100));
    }
}

TEST_F(HostTest, NewOutputFileGetsMode0666LessTheUmask) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "Windows files have no mode bits; under wine a new file gets the wine "
                        "server's umask";
    }
    const std::vector<std::pair<int, unsigned>> cases = {
        {022, 0644}, {077, 0600}, {0, 0666}, {0227, 0440}};
    for (const Program* p : BothPrograms) {
        for (const auto& [mask, mode] : cases) {
            SCOPED_TRACE(traceName(*p, "umask " + std::to_string(mask)));
            RunOptions options;
            options.umask = mask;
            ::unlink(path("out.txt").c_str());
            expectSorted(run(*p, {">out.txt"}, inputBytes(itemsText(*p, {"b", "a"})), options), "");
            EXPECT_EQ(e2e::fileMode(path("out.txt")), mode);
            EXPECT_EQ(e2e::readFile(path("out.txt")), itemsText(*p, {"a", "b"}));
        }
    }
}

// A terminal shows every line as it is written, two write calls a line
// (text, line end); a null device is written in blocks like a file.
TEST_F(HostTest, TerminalGetsEveryWriteCallAndNullDeviceGetsBlocks) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "under wine a terminal is no Windows console; every character device gets "
                        "every write call there";
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const std::string trace = path("trace");
    const auto writesToOutput = [&](const Program& p, const std::string& device) {
        RunOptions options = e2e::outputTo(device);
        options.wrapper = e2e::underStrace({"-e", "trace=write", "-o", trace});
        if (options.wrapper.empty()) return -1;
        EXPECT_TRUE(exitedWith(run(p, {}, inputBytes(itemsText(p, {"c", "b", "a"})), options), 0));
        std::ifstream in(trace);
        int count = 0;
        for (std::string line; std::getline(in, line);) count += line.rfind("write(1,", 0) == 0;
        return count;
    };
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        const int onTerminal = writesToOutput(*p, terminal);
        if (onTerminal < 0) GTEST_SKIP() << "strace is not installed";
        // karvelin also writes the empty line between two paragraphs.
        EXPECT_EQ(onTerminal, p == &Karvelin ? 8 : 6);
        EXPECT_EQ(writesToOutput(*p, "/dev/null"), 1);
    }
    ::close(master);
}

}  // namespace
