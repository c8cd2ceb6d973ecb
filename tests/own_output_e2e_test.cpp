// A file sorted onto itself, by either sorter: the sorted text takes the
// file's place only once it is on disk whole, through a new file in the
// same directory that keeps the file's mode, owner, links and name; every
// failure before that (a full disk, a file-size limit, a failed write,
// fsync, close or rename, a break or a termination signal) leaves the file
// byte for byte as it was and nothing else in its directory. The Windows
// programs do the same through a rename that replaces a file held open,
// which wine refuses, so that under wine they rewrite the file in place;
// where a test needs what only POSIX has (modes and owners, signals,
// resource limits, strace, another user), it says so and is left out for
// them.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::ascendingItems;
using e2e::Bytes;
using e2e::descendingItems;
using e2e::exitedWith;
using e2e::expectMessage;
using e2e::expectSorted;
using e2e::inputFile;
using e2e::Karvelin;
using e2e::Mirodane;
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;

using e2e::BothPrograms;
using e2e::traceName;

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Items over several 16384-byte blocks, so that the sorted text is written
// in several calls and a file emptied too early would lose items.
Bytes unsortedFor(const Program& p) { return descendingItems(p, 3000, 20); }
Bytes sortedFor(const Program& p) { return ascendingItems(p, 3000, 20); }

class OwnOutputTest : public e2e::ProgramTest {
protected:
    // One run on f.txt as its own output, named as the input or given as
    // standard input.
    RunResult runOnItself(const Program& p, bool throughStandardInput, RunOptions options = {}) {
        if (throughStandardInput)
            return run(p, {">f.txt"}, inputFile(path("f.txt")), std::move(options));
        return run(p, {"<f.txt", ">f.txt"}, e2e::inputNull(), std::move(options));
    }

    // The system calls of the set Calls in a run on f.txt that only records
    // them, one line each.
    std::vector<std::string> tracedCalls(const Program& p, bool throughStandardInput,
                                         const std::string& calls) {
        const std::string traceDir = e2e::makeTempDir();
        const std::string trace = traceDir + "/trace";
        RunOptions options;
        options.wrapper = e2e::underStrace({"-e", "trace=" + calls, "-o", trace});
        runOnItself(p, throughStandardInput, options);
        std::ifstream file(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        e2e::removeTree(traceDir);
        return lines;
    }

    // Which close call of a run on f.txt closes the new file: the first after
    // the fsync. The count differs between a static and a sanitizer build.
    std::string closeOfTheNewFile(const Program& p, bool throughStandardInput) {
        int closes = 0;
        bool synced = false;
        for (const std::string& line : tracedCalls(p, throughStandardInput, "close,fsync")) {
            if (line.rfind("fsync(", 0) == 0) synced = true;
            if (line.rfind("close(", 0) != 0) continue;
            ++closes;
            if (synced) break;
        }
        EXPECT_TRUE(synced) << "the run did not flush a new file to disk";
        return std::to_string(closes);
    }

    // Which open call of a run on f.txt makes the new file beside it.
    std::string openOfTheNewFile(const Program& p, bool throughStandardInput) {
        int opens = 0;
        for (const std::string& line : tracedCalls(p, throughStandardInput, "openat")) {
            ++opens;
            if (line.find("\".f.txt.") != std::string::npos) return std::to_string(opens);
        }
        ADD_FAILURE() << "the run made no new file";
        return "1";
    }

    // Options that slow the write of the new file down and send the program
    // Signal once the new file is seen; Saw tells whether it was.
    RunOptions signalWhileTheNewFileExists(const Program& p, int signal, bool& saw) {
        RunOptions options;
        options.wrapper = e2e::underStrace({"-e", "inject=pwrite64:delay_enter=300000"});
        options.whileRunning = [this, &p, signal, &saw](pid_t tracer) {
            pid_t program = e2e::wrappedProgram(tracer, p.binary);
            for (int i = 0; i < 3000 && !saw; ++i) {
                saw = e2e::listDirectory(dir).size() > 1;
                if (!saw) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (program > 0) ::kill(program, signal);
        };
        return options;
    }

    // f.txt holds Before and is alone in the directory; whatever else is
    // there is removed, so that the next case starts clean.
    void expectUntouched(const Bytes& before) {
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == before) << "the file was changed";
        const std::vector<std::string> names = e2e::listDirectory(dir);
        EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
        for (const std::string& name : names) {
            if (name != "f.txt") ::unlink(path(name).c_str());
        }
    }

    // The directory holds nothing but f.txt and in.txt, both Contents.
    void freshFiles(const Bytes& contents) {
        e2e::removeTree(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        e2e::writeFile(path("f.txt"), contents);
        e2e::writeFile(path("in.txt"), contents);
    }
};

// Every way of naming the same file; the file keeps its mode, owner and
// group, a symlink stays a symlink, and a hard link sees the sorted text.
TEST_F(OwnOutputTest, FileSortedOntoItselfIsReplacedWithTheSortedText) {
    enum Link { NoLink, Symlink, HardLink };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool throughStandardInput;
        Link link;
    };
    const std::string here = dir.substr(dir.rfind('/') + 1);
    const std::vector<Case> cases = {
        {"by name", {"<f.txt", ">f.txt"}, false, NoLink},
        {"by another path", {"<f.txt", ">./f.txt"}, false, NoLink},
        {"by a path through the parent", {"<f.txt", ">../" + here + "/f.txt"}, false, NoLink},
        {"by a name found ignoring case", {"<F.TXT", ">f.txt"}, false, NoLink},
        {"through standard input", {">f.txt"}, true, NoLink},
        {"a symlink as the output", {"<f.txt", ">link"}, false, Symlink},
        {"a symlink as the input", {"<link", ">f.txt"}, false, Symlink},
        {"a symlink as the output of standard input", {">link"}, true, Symlink},
        {"a hard link as the output", {"<f.txt", ">other"}, false, HardLink},
        {"a hard link, through standard input", {">f.txt"}, true, HardLink},
    };
    const bool root = ::geteuid() == 0;
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::removeTree(dir);
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            e2e::writeFile(path("f.txt"), unsortedFor(*p));
            ASSERT_EQ(::chmod(path("f.txt").c_str(), 0640), 0);
            if (root) {
                ASSERT_EQ(::chown(path("f.txt").c_str(), 4321, 4322), 0);
            }
            std::vector<std::string> names = {"f.txt"};
            if (c.link == Symlink) {
                ASSERT_EQ(::symlink("f.txt", path("link").c_str()), 0);
                names.push_back("link");
            }
            if (c.link == HardLink) {
                ASSERT_EQ(::link(path("f.txt").c_str(), path("other").c_str()), 0);
                names.push_back("other");
            }
            const struct stat before = statOf(path("f.txt"));

            e2e::Input input = c.throughStandardInput ? inputFile(path("f.txt")) : e2e::inputNull();
            expectSorted(run(*p, c.args, input), "");

            EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
            EXPECT_EQ(e2e::listDirectory(dir), names) << "a file was left behind or lost";
            const struct stat after = statOf(path("f.txt"));
            // Windows files have no mode or owner: the new file has those
            // that wine gives any new file.
            if (!e2e::windowsPrograms() || c.link == HardLink) {
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_uid, before.st_uid);
                EXPECT_EQ(after.st_gid, before.st_gid);
            }
            if (c.link == Symlink) {
                EXPECT_TRUE(S_ISLNK(statOf(path("link")).st_mode));
            }
            if (c.link == HardLink) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "the link was parted from the file";
                EXPECT_EQ(after.st_nlink, 2u);
            }
        }
    }
}

TEST_F(OwnOutputTest, FailedRunLeavesTheFileAsItWas) {
    std::string oneHugeParagraph;
    for (int i = 0; i < 2600; ++i)
        oneHugeParagraph += std::string(255, static_cast<char>('a' + i % 26)) + "\r\n";
    const std::vector<e2e::FailingContents> mirodaneCases = {
        {"5001 lines", descendingItems(Mirodane, 5001, 12), "Too many lines"},
        {"more than the item memory holds", descendingItems(Mirodane, 3000, 255), "Out of memory"},
    };
    const std::vector<e2e::FailingContents> karvelinCases = {
        {"5001 paragraphs", descendingItems(Karvelin, 5001, 12), "Too many paragraphs"},
        {"more than the item memory holds", oneHugeParagraph, "Out of memory"},
    };
    {
        SCOPED_TRACE("mirodane");
        expectFailedRunsLeaveOwnOutput(Mirodane, mirodaneCases);
    }
    SCOPED_TRACE("karvelin");
    expectFailedRunsLeaveOwnOutput(Karvelin, karvelinCases);
}

// A file-size limit below the size of the sorted text: the write fails
// part-way, whether SIGXFSZ was ignored at start or has its default action,
// as a shell's ulimit leaves it.
TEST_F(OwnOutputTest, FileSizeLimitIsWriteErrorAndLeavesTheFileAsItWas) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP()
            << "a file-size limit holds for wine itself, whose own writes then fail and end it";
    }
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        for (bool ignored : {true, false}) {
            for (bool throughStandardInput : {false, true}) {
                SCOPED_TRACE(traceName(
                    *p, std::string(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default") +
                            (throughStandardInput ? ", through standard input" : ", by name")));
                e2e::writeFile(path("f.txt"), contents);
                RunOptions options;
                options.fileSizeLimit = contents.size() / 2;
                if (ignored) options.ignoredSignals = {SIGXFSZ};
                expectMessage(runOnItself(*p, throughStandardInput, options), *p, "Write error");
                expectUntouched(contents);
            }
        }
    }
}

// A file-size limit on an output that is not the input: the run reports
// the failed write instead of being ended by the limit.
TEST_F(OwnOutputTest, FileSizeLimitOnAnotherFileIsWriteError) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP()
            << "a file-size limit holds for wine itself, whose own writes then fail and end it";
    }
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("in.txt"), unsortedFor(*p));
        RunOptions options;
        options.fileSizeLimit = 4096;
        expectMessage(run(*p, {"<in.txt", ">out.txt"}, e2e::inputNull(), options), *p,
                      "Write error");
    }
}

// Failures the system can report on the way to the new file, injected into
// the very calls.
TEST_F(OwnOutputTest, InjectedFailureIsWriteErrorAndLeavesTheFileAsItWas) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "strace would inject into wine's own system calls, not only the program's";
    }
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        struct Case {
            std::string name;
            std::string rule;
        };
        const std::vector<Case> cases = {
            {"the write, on a full disk", "inject=pwrite64:error=ENOSPC"},
            {"the write, over the quota", "inject=pwrite64:error=EDQUOT"},
            {"a short write", "inject=pwrite64:retval=1"},
            {"fsync", "inject=fsync:error=EIO"},
            {"close", "inject=close:error=EIO:when="},
            {"rename", "inject=/^rename:error=EIO"},
            {"no descriptor left for the new file", "inject=openat:error=EMFILE:when=#"},
            {"no inode left for the new file", "inject=openat:error=ENOSPC:when=#"},
        };
        for (const Case& c : cases) {
            for (bool throughStandardInput : {false, true}) {
                SCOPED_TRACE(traceName(
                    *p,
                    c.name + (throughStandardInput ? ", through standard input" : ", by name")));
                e2e::writeFile(path("f.txt"), contents);
                std::string rule = c.rule;
                if (rule.back() == '=') rule += closeOfTheNewFile(*p, throughStandardInput);
                if (rule.back() == '#') {
                    rule.pop_back();
                    rule += openOfTheNewFile(*p, throughStandardInput);
                }
                e2e::writeFile(path("f.txt"), contents);  // the counting run sorted it
                RunOptions options;
                options.wrapper = e2e::underStrace({"-e", rule});
                expectMessage(runOnItself(*p, throughStandardInput, options), *p, "Write error");
                expectUntouched(contents);
            }
        }
    }
}

// A small file system filled to its last block: the sorted text, with its
// lone CRs grown into CR LF, cannot be written beside the file, nor over
// the file itself where a second link keeps it in place (its room is
// reserved, or the free room checked, before a byte changes: no NUL codes
// are left in it).
class FullFileSystemTest : public OwnOutputTest {
protected:
    void SetUp() override {
        OwnOutputTest::SetUp();
        small = path("small");
        ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
            skipReason = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(small.c_str(), MNT_DETACH);
        OwnOutputTest::TearDown();
    }

    std::string small;
    bool mounted = false;
    std::string skipReason;
};

TEST_F(FullFileSystemTest, FullFileSystemIsWriteErrorAndLeavesTheFileAsItWas) {
    if (!mounted) GTEST_SKIP() << skipReason;
    Bytes crOnly;
    for (int i = 0; crOnly.size() < 30000; ++i)
        crOnly += std::to_string(999999 - i * 7 % 1000) + "abc\r";
    crOnly.resize(30000);
    const std::string f = small + "/f";
    e2e::writeFile(f, crOnly);
    {
        // The rest of the space, down to the last block.
        int fd = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    for (bool secondLink : {false, true}) {
        std::vector<std::string> names = {"f", "filler"};
        if (secondLink) {
            ASSERT_EQ(::link(f.c_str(), (small + "/link").c_str()), 0);
            names.push_back("link");
        }
        for (const Program* p : BothPrograms) {
            for (bool throughStandardInput : {false, true}) {
                SCOPED_TRACE(traceName(
                    *p, std::string(secondLink ? "in place, " : "") +
                            (throughStandardInput ? "through standard input" : "by name")));
                RunResult r = throughStandardInput ? run(*p, {">small/f"}, inputFile(f))
                                                   : run(*p, {"<small/f", ">small/f"});
                expectMessage(r, *p, "Write error");
                EXPECT_TRUE(e2e::readFile(f) == crOnly) << "the file was changed";
                EXPECT_EQ(e2e::listDirectory(small), names);
            }
        }
    }
}

// A signal that an emulator such as qemu-user takes for itself when it comes
// from outside: the host's crash signals and real-time signals, which it
// does not hand on to the program it runs as the program's own.
bool emulatorKeeps(int signal) {
    for (int kept : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        if (signal == kept) return true;
    }
    return signal >= SIGRTMIN && signal <= SIGRTMAX;
}

// A break, or any other signal whose default ends the process, while the
// sorted text is being written (each write slowed down) removes the new
// file; the program ends as the signal says.
TEST_F(OwnOutputTest, SignalWhileWritingLeavesTheFileAsItWas) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP()
            << "strace would slow down all of wine's writes, not only the program's, and Windows "
               "programs have no SIGTERM or SIGHUP";
    }
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* name;
        int signal;
    };
    // A crash and a reader that closed the pipe too, sent by kill: they end
    // the run as a crash and a broken pipe do.
    const std::vector<Case> cases = {
        {"SIGINT", SIGINT},     {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},
        {"SIGQUIT", SIGQUIT},   {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},
        {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGXCPU", SIGXCPU},   {"SIGPWR", SIGPWR},       {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX}, {"SIGPIPE", SIGPIPE},     {"SIGSEGV", SIGSEGV},
        {"SIGBUS", SIGBUS},     {"SIGFPE", SIGFPE},       {"SIGILL", SIGILL},
        {"SIGTRAP", SIGTRAP},   {"SIGSYS", SIGSYS},       {"SIGABRT", SIGABRT},
    };
    // A sanitizer's own handlers, which the program's pass a signal on to,
    // would report a crash sent by kill as a fault of theirs; without them
    // the program ends by the signal as it does in an ordinary build.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizer ? sanitizer : "";
    const std::string withoutHandlers =
        (kept.empty() ? "" : kept + ":") +
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    ::setenv("ASAN_OPTIONS", withoutHandlers.c_str(), 1);
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            if (!e2e::runnerPath().empty() && emulatorKeeps(c.signal)) continue;
            e2e::writeFile(path("f.txt"), contents);
            bool sawTemporaryFile = false;
            RunOptions options = signalWhileTheNewFileExists(*p, c.signal, sawTemporaryFile);
            RunResult r = runOnItself(*p, false, options);
            EXPECT_TRUE(sawTemporaryFile) << "no new file was seen while the program wrote";
            if (c.signal == SIGINT) {
                EXPECT_TRUE(exitedWith(r, 255));
            } else {
                EXPECT_TRUE(e2e::killedBy(r, c.signal));
            }
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(e2e::programError(r), "");
            expectUntouched(contents);
        }
    }
    if (sanitizer) ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else ::unsetenv("ASAN_OPTIONS");
}

// A signal ignored at start (nohup, a background job) stays ignored while
// the new file exists: the run goes on and the file is sorted.
TEST_F(OwnOutputTest, SignalIgnoredAtStartStaysIgnoredWhileTheNewFileExists) {
    if (e2e::windowsPrograms())
        GTEST_SKIP() << "Windows programs have no SIGHUP, SIGTERM or SIGPIPE";
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : BothPrograms) {
        for (int signal : {SIGHUP, SIGTERM, SIGPIPE, SIGINT}) {
            SCOPED_TRACE(traceName(*p, strsignal(signal)));
            e2e::writeFile(path("f.txt"), unsortedFor(*p));
            bool sawTemporaryFile = false;
            RunOptions options = signalWhileTheNewFileExists(*p, signal, sawTemporaryFile);
            options.ignoredSignals = {signal};
            expectSorted(runOnItself(*p, false, options), "");
            EXPECT_TRUE(sawTemporaryFile) << "no new file was seen while the program wrote";
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
            EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
        }
    }
}

// Where no new file can be made beside it (the directory is not writable
// for the user who runs the program), the file is rewritten in place after
// the whole read.
TEST_F(OwnOutputTest, WithoutRoomForANewFileTheFileIsRewrittenInPlace) {
    if (e2e::windowsPrograms())
        GTEST_SKIP() << "wine does not run for a user who does not own its prefix";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("f.txt"), unsortedFor(*p));
        ASSERT_EQ(::chmod(path("f.txt").c_str(), 0666), 0);
        const ino_t inode = statOf(path("f.txt")).st_ino;
        RunOptions options;
        options.user = 65534;
        expectSorted(runOnItself(*p, false, options), "");
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
        EXPECT_EQ(statOf(path("f.txt")).st_ino, inode);
        EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
    }
}

// An existing output whose identity cannot be established might be the
// input: it is neither created nor truncated.
TEST_F(OwnOutputTest, OutputThatCannotBeExaminedIsFileCreationError) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "strace would inject into wine's own system calls, not only the program's";
    }
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("in.txt"), unsortedFor(*p));
        e2e::writeFile(path("f.txt"), "kept\r\n");
        RunOptions options;
        // Named by its full path, as strace matches it.
        options.wrapper = e2e::underStrace(
            {"-P", path("f.txt"), "-e", "trace=/stat", "-e", "inject=/stat:error=EIO"});
        expectMessage(run(*p, {"<in.txt", ">" + path("f.txt")}, e2e::inputNull(), options), *p,
                      "File creation error");
        EXPECT_EQ(e2e::readFile(path("f.txt")), "kept\r\n");
    }
}

// A read-only file is never written on Windows, not even as its own
// output: the run is File creation error and the file stays as it was,
// read-only. Wine run by root would let the program open it for writing.
TEST_F(OwnOutputTest, ReadOnlyFileIsFileCreationErrorOnWindows) {
    if (!e2e::windowsPrograms()) {
        GTEST_SKIP()
            << "on POSIX the mode of a file does not keep a rename from replacing it, and the "
               "replacement keeps the mode";
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool throughStandardInput;
    };
    const std::vector<Case> cases = {
        {"by name", {"<f.txt", ">f.txt"}, false},
        {"through standard input", {">f.txt"}, true},
        {"from another input", {"<in.txt", ">f.txt"}, false},
    };
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            freshFiles(contents);
            ASSERT_EQ(::chmod(path("f.txt").c_str(), 0444), 0);
            e2e::Input input = c.throughStandardInput ? inputFile(path("f.txt")) : e2e::inputNull();
            expectMessage(run(*p, c.args, input), *p, "File creation error");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == contents) << "the file was changed";
            EXPECT_EQ(e2e::fileMode(path("f.txt")), 0444u);
            EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"f.txt", "in.txt"}));
        }
    }
}

}  // namespace

namespace {

// ---- What a run on its own file can no longer lose ---------------------------

// A pipe fed from the very file the run writes: the file is emptied only
// once the pipe has given its last byte. A reader that denies writers
// while it holds the file open, as type may on Windows (type p | mirodane
// ">p"), still opens it: the run holds its output without write access
// until then.
TEST_F(OwnOutputTest, PipeFedFromTheOutputLosesNothing) {
    struct Case {
        const char* name;
        std::string feeder;  // "$0" is the runner of the programs
        bool windowsOnly;
    };
    const std::vector<Case> cases = {
        {"cat", "cat f.txt", false},
        {"a reader that denies writers, started with the run",
         "\"$0\" '" + e2e::windowsTestHelper("read_denying_writers.exe") + "' f.txt 500", true},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            if (c.windowsOnly && !e2e::windowsPrograms()) continue;
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::writeFile(path("f.txt"), unsortedFor(*p));
            RunOptions options;
            options.wrapper = {"/bin/bash", "-c", c.feeder + " | \"$0\" \"$@\""};
            expectSorted(run(*p, {">f.txt"}, e2e::inputNull(), options), "");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p))
                << "the file is not the sorted text";
        }
    }
}

// A FIFO cannot be its own output (the run would wait on itself); a
// character device is never the file it reads.
TEST_F(OwnOutputTest, FifoAsItsOwnOutputIsFileCreationError) {
    if (e2e::windowsPrograms()) GTEST_SKIP() << "Windows has no FIFO that a name opens twice";
    ASSERT_EQ(::mkfifo(path("p").c_str(), 0666), 0);
    for (const Program* p : BothPrograms) {
        for (bool throughStandardInput : {false, true}) {
            SCOPED_TRACE(
                traceName(*p, throughStandardInput ? "through standard input" : "by name"));
            // Held open both ways, so that neither open of the program waits.
            int both = ::open(path("p").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(both, 0);
            RunResult r = throughStandardInput ? run(*p, {">p"}, inputFile(path("p")))
                                               : run(*p, {"<p", ">p"});
            ::close(both);
            expectMessage(r, *p, "File creation error");
        }
        SCOPED_TRACE("the null device");
        expectSorted(run(*p, {"</dev/null", ">/dev/null"}), "");
    }
}

// Where the new file cannot take the file's place with everything it had,
// or the directory refuses the rename, the file is rewritten in place, its
// inode and links kept; where that rewrite cannot be sure of its room, the
// run is Write error and nothing changed.
TEST_F(OwnOutputTest, WhereNoNewFileCanTakeItsPlaceTheFileIsRewrittenInPlace) {
    if (e2e::windowsPrograms()) {
        GTEST_SKIP() << "strace would inject into wine's own system calls, not only the program's";
    }
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        std::string name;
        bool secondLink;
        std::vector<std::string> rules;
        const char* message;  // null: sorted in place
    };
    const std::vector<Case> cases = {
        {"the owner cannot be set", false, {"inject=fchown:error=EPERM"}, nullptr},
        {"the mode cannot be set", false, {"inject=fchmod:error=EPERM"}, nullptr},
        {"an attribute cannot be set", false, {"inject=fsetxattr:error=EPERM"}, nullptr},
        // The system reports success but leaves the change out (as it may
        // drop a set-group-id bit): the check of the new file finds it.
        {"the mode is left out without a word", false, {"inject=fchmod:retval=0"}, nullptr},
        {"an attribute is left out without a word", false, {"inject=fsetxattr:retval=0"}, nullptr},
        {"rename across devices", false, {"inject=/^rename:error=EXDEV"}, nullptr},
        {"rename of a bind-mounted file", false, {"inject=/^rename:error=EBUSY"}, nullptr},
        {"rename in a sticky directory", false, {"inject=/^rename:error=EPERM"}, nullptr},
        {"rename refused", false, {"inject=/^rename:error=EACCES"}, nullptr},
        {"a second link", true, {}, nullptr},
        {"a file system that cannot reserve", true, {"inject=fallocate:error=EOPNOTSUPP"}, nullptr},
        {"no room to reserve", true, {"inject=fallocate:error=ENOSPC"}, "Write error"},
        {"over the quota", true, {"inject=fallocate:error=EDQUOT"}, "Write error"},
        {"rename refused, then no room",
         false,
         {"inject=/^rename:error=EXDEV", "inject=fallocate:error=ENOSPC"},
         "Write error"},
    };
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        for (const Case& c : cases) {
            for (bool throughStandardInput : {false, true}) {
                SCOPED_TRACE(traceName(
                    *p,
                    c.name + (throughStandardInput ? ", through standard input" : ", by name")));
                e2e::removeTree(dir);
                ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
                e2e::writeFile(path("f.txt"), contents);
                ASSERT_EQ(::setxattr(path("f.txt").c_str(), "user.origin", "kept", 4, 0), 0);
                std::vector<std::string> names = {"f.txt"};
                if (c.secondLink) {
                    ASSERT_EQ(::link(path("f.txt").c_str(), path("other").c_str()), 0);
                    names.push_back("other");
                }
                const ino_t inode = statOf(path("f.txt")).st_ino;
                std::vector<std::string> strace;
                for (const std::string& rule : c.rules) strace.insert(strace.end(), {"-e", rule});
                RunOptions options;
                options.wrapper = e2e::underStrace(strace);
                RunResult r = runOnItself(*p, throughStandardInput, options);
                if (c.message) {
                    expectMessage(r, *p, c.message);
                    EXPECT_TRUE(e2e::readFile(path("f.txt")) == contents) << "the file was changed";
                } else {
                    expectSorted(r, "");
                    EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p))
                        << "the file is not sorted";
                }
                EXPECT_EQ(statOf(path("f.txt")).st_ino, inode) << "the file was replaced";
                EXPECT_EQ(e2e::listDirectory(dir), names) << "a file was left behind";
            }
        }
    }
}

// A file bind-mounted over another name cannot be renamed over: the
// system refuses with EBUSY, and the file is rewritten in place.
TEST_F(OwnOutputTest, BindMountedFileIsRewrittenInPlace) {
    if (e2e::windowsPrograms()) GTEST_SKIP() << "Windows has no bind mounts";
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("source.txt"), unsortedFor(*p));
        e2e::writeFile(path("f.txt"), "");
        if (::mount(path("source.txt").c_str(), path("f.txt").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
            GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
        }
        RunResult r = runOnItself(*p, false);
        ::umount2(path("f.txt").c_str(), MNT_DETACH);
        expectSorted(r, "");
        EXPECT_TRUE(e2e::readFile(path("source.txt")) == sortedFor(*p)) << "the file is not sorted";
        EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"f.txt", "source.txt"}));
    }
}

// The access ACL, as the system.posix_acl_access attribute holds it: the
// owner rw, user 4242 rw, the group r, the mask rw, others r.
std::string accessAclFor4242() {
    return e2e::accessAcl({{1, 6, e2e::NoAclId},
                           {2, 6, 4242},
                           {4, 4, e2e::NoAclId},
                           {0x10, 6, e2e::NoAclId},
                           {0x20, 4, e2e::NoAclId}});
}

// The new file carries the access ACL and the user attributes; a file of
// another owner, sorted by a member of its group, keeps its owner.
TEST_F(OwnOutputTest, SortedFileKeepsItsAclAttributesAndOwner) {
    if (e2e::windowsPrograms())
        GTEST_SKIP() << "Windows files have no POSIX ACL, user attributes or owner ids";
    const std::string acl = accessAclFor4242();
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        if (const std::string why = e2e::writeFileWithAcl(path("f.txt"), unsortedFor(*p), acl);
            !why.empty()) {
            GTEST_SKIP() << "this file system takes no ACL or user attributes: " << why;
        }
        const struct stat before = statOf(path("f.txt"));
        expectSorted(runOnItself(*p, false), "");
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
        EXPECT_EQ(e2e::attributeOf(path("f.txt"), "system.posix_acl_access"), acl);
        EXPECT_EQ(e2e::attributeOf(path("f.txt"), "user.origin"), "kept");
        EXPECT_EQ(statOf(path("f.txt")).st_mode, before.st_mode);
        EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as a member of the file's group";
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(traceName(*p, "another owner"));
        e2e::writeFile(path("g.txt"), unsortedFor(*p));
        ASSERT_EQ(::chown(path("g.txt").c_str(), 4321, 65534), 0);
        ASSERT_EQ(::chmod(path("g.txt").c_str(), 0660), 0);
        RunOptions options;
        options.user = 65534;
        expectSorted(run(*p, {"<g.txt", ">g.txt"}, e2e::inputNull(), options), "");
        EXPECT_TRUE(e2e::readFile(path("g.txt")) == sortedFor(*p)) << "the file is not sorted";
        const struct stat after = statOf(path("g.txt"));
        EXPECT_EQ(after.st_uid, 4321u) << "the owner lost the file";
        EXPECT_EQ(after.st_gid, 65534u);
        EXPECT_EQ(after.st_mode & 07777, 0660u);
        ::unlink(path("g.txt").c_str());
    }
}

// The rename is on disk with the directory that holds it: the directory is
// flushed after the rename.
TEST_F(OwnOutputTest, ReplacedFileIsFlushedWithItsDirectory) {
    if (e2e::windowsPrograms())
        GTEST_SKIP() << "MoveFileEx with MOVEFILE_WRITE_THROUGH flushes on Windows";
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("f.txt"), unsortedFor(*p));
        bool renamed = false;
        bool flushedAfter = false;
        for (const std::string& line : tracedCalls(*p, false, "/^rename,fsync")) {
            if (line.rfind("rename", 0) == 0) renamed = true;
            if (renamed && line.rfind("fsync(", 0) == 0) flushedAfter = true;
        }
        EXPECT_TRUE(renamed);
        EXPECT_TRUE(flushedAfter) << "no fsync after the rename";
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
    }
}

}  // namespace

namespace {

// ---- Runs on one file at once ------------------------------------------------

// A process that holds the lock runs take on a file, as another run holds
// it: shared while it reads the file, exclusive while it writes it. The
// test helper lock_byte.exe of the Windows build takes LockFileEx on the
// byte at 0x7FFFFFFFFFFFFFFE under wine. The lock is held from holdLock,
// which returns once it is, until releaseLock.
struct LockHolder {
    pid_t pid = -1;
    int keep = -1;  // the holder lets go when this end closes
    bool locked = false;
};

[[noreturn]] void holdLockInChild(const std::string& name, bool exclusive) {
    const std::string runner = e2e::runnerPath();
    const std::string helper = e2e::windowsTestHelper("lock_byte.exe");
    ::execl(runner.c_str(), runner.c_str(), helper.c_str(), name.c_str(),
            exclusive ? "exclusive" : "shared", static_cast<char*>(nullptr));
    ::_exit(127);
}

LockHolder holdLock(const std::string& dir, const std::string& name, bool exclusive) {
    LockHolder holder;
    int keep[2];
    int ready[2];
    if (::pipe2(keep, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0) return holder;
    holder.pid = ::fork();
    if (holder.pid == 0) {
        ::dup2(keep[0], 0);
        ::dup2(ready[1], 1);
        if (::chdir(dir.c_str()) != 0) ::_exit(3);
        holdLockInChild(name, exclusive);
    }
    ::close(keep[0]);
    ::close(ready[1]);
    holder.keep = keep[1];
    char said[8] = {};
    holder.locked = ::read(ready[0], said, sizeof said) > 0 && said[0] == 'l';
    ::close(ready[0]);
    return holder;
}

void releaseLock(LockHolder& holder) {
    if (holder.keep >= 0) ::close(holder.keep);
    holder.keep = -1;
    if (holder.pid > 0) ::waitpid(holder.pid, nullptr, 0);
    holder.pid = -1;
}

// Another run's lock on the file makes a run wait for it, for at most 5
// seconds, in each of its uses: a file sorted onto itself, a separate
// output, an input. A run whose wait ends reports "File in use, file not
// changed" and writes nothing; one whose wait the other run ends goes on.
TEST_F(OwnOutputTest, LockOfAnotherRunIsWaitedForAtMostFiveSecondsOnWindows) {
    if (!e2e::windowsPrograms()) {
        GTEST_SKIP() << "Windows programs only; the POSIX lock is taken in runs_apart_e2e_test";
    }
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool throughStandardInput;
        bool exclusive;     // the other run writes f.txt, else it reads it
        bool releasedSoon;  // the other run ends while this one waits
    };
    const std::vector<Case> cases = {
        {"onto itself, while another run reads it", {"<f.txt", ">f.txt"}, false, false, false},
        {"onto itself through standard input, while another run writes it",
         {">f.txt"},
         true,
         true,
         false},
        {"to it, while another run reads it", {"<in.txt", ">f.txt"}, false, false, false},
        {"from it, while another run writes it", {"<f.txt", ">out.txt"}, false, true, false},
        {"onto itself, while another run writes it and ends",
         {"<f.txt", ">f.txt"},
         false,
         true,
         true},
    };
    for (const Program* p : BothPrograms) {
        const Bytes contents = unsortedFor(*p);
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            freshFiles(contents);
            e2e::writeFile(path("out.txt"), "old\r\n");
            LockHolder holder = holdLock(dir, "f.txt", c.exclusive);
            ASSERT_TRUE(holder.locked) << "the lock could not be taken";
            RunOptions options;
            if (c.releasedSoon) {
                options.whileRunning = [&holder](pid_t) {
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    releaseLock(holder);
                };
            }
            e2e::Input input = c.throughStandardInput ? inputFile(path("f.txt")) : e2e::inputNull();
            RunResult r = run(*p, c.args, input, options);
            releaseLock(holder);
            if (c.releasedSoon) {
                expectSorted(r, "");
                EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p))
                    << "the file is not sorted";
            } else {
                expectMessage(r, *p, "File in use, file not changed");
                EXPECT_TRUE(e2e::readFile(path("f.txt")) == contents) << "the file was changed";
                EXPECT_EQ(e2e::readFile(path("out.txt")), "old\r\n");
            }
            EXPECT_EQ(e2e::listDirectory(dir),
                      (std::vector<std::string>{"f.txt", "in.txt", "out.txt"}));
        }
    }
}

// Two runs started at once on one file, each sorting it onto itself by
// another key (stable sorts, so that each result tells what it read): the
// file ends as one run left it after the other, or, where one waited
// longer than a run waits, as the other alone left it. A run that read the
// file another run replaced, or wrote a file no name holds, would end it
// otherwise. Both routes: a new file renamed over it, the rewrite in place
// where a second link keeps it.
TEST_F(OwnOutputTest, TwoRunsAtOnceEndAsOneAfterTheOther) {
    for (const Program* p : BothPrograms) {
        const bool lines = p == &Mirodane;
        const std::string keyA = lines ? "/K,1" : "/K1;1,1";  // the first column
        const std::string keyB = lines ? "/K2" : "/K1;2";     // from the second column
        const Bytes start = e2e::itemsText(*p, {"b2", "a2", "b1", "a1"});
        auto sorted = [&](const std::string& key, const Bytes& text) {
            return run(*p, {key}, e2e::inputBytes(text)).out;
        };
        const Bytes aAlone = sorted(keyA, start);
        const Bytes bAlone = sorted(keyB, start);
        const Bytes aThenB = sorted(keyB, aAlone);
        const Bytes bThenA = sorted(keyA, bAlone);
        ASSERT_EQ((std::set<Bytes>{aAlone, bAlone, aThenB, bThenA}).size(), 4u)
            << "the keys do not tell the orders";
        const Bytes inUse = e2e::consoleMessage(*p, "File in use, file not changed");
        for (bool secondLink : {false, true}) {
            for (int pair = 0; pair < 10; ++pair) {
                SCOPED_TRACE(traceName(*p, std::string(secondLink ? "in place" : "renamed") +
                                               ", pair " + std::to_string(pair)));
                e2e::removeTree(dir);
                ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
                e2e::writeFile(path("f.txt"), start);
                if (secondLink) {
                    ASSERT_EQ(::link(path("f.txt").c_str(), path("link").c_str()), 0);
                }
                auto first = std::async(std::launch::async, [&] {
                    return run(*p, {keyA, "<f.txt", ">f.txt"});
                });
                const RunResult b = run(*p, {keyB, "<f.txt", ">f.txt"});
                const RunResult a = first.get();
                EXPECT_TRUE(exitedWith(a, 0));
                EXPECT_TRUE(exitedWith(b, 0));
                EXPECT_TRUE(a.err.empty() || a.err == inUse) << a.err;
                EXPECT_TRUE(b.err.empty() || b.err == inUse) << b.err;
                std::set<Bytes> ends = {aThenB, bThenA};
                if (a.err == inUse) ends = {bAlone};
                if (b.err == inUse) ends = {aAlone};
                const Bytes end = e2e::readFile(path("f.txt"));
                EXPECT_EQ(ends.count(end), 1u)
                    << "the file ends as no order of the two runs leaves it:\n"
                    << end;
            }
        }
    }
}

// Whether the process Pid holds the file at Path open, through whichever
// descriptor.
bool holdsOpen(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        if (std::filesystem::read_symlink(entry.path(), ec) == path) return true;
    }
    return false;
}

// A break at any moment of a run that rewrites its file in place (a second
// link keeps it there): the text is written whole before the run ends, so
// the file holds its old text or the sorted one, never a part of each, and
// nothing is left beside it. The breaks are spread over the time a run
// takes once it has opened the file, when its break handling is in place
// (under wine a break before the program runs ends wine itself, with exit
// code 0).
TEST_F(OwnOutputTest, BreakAtAnyMomentOfARewriteInPlaceLeavesOneWholeText) {
    for (const Program* p : BothPrograms) {
        const Bytes contents = descendingItems(*p, 4900, 110);
        const Bytes sorted = ascendingItems(*p, 4900, 110);
        e2e::writeFile(path("f.txt"), contents);
        ASSERT_EQ(::link(path("f.txt").c_str(), path("link").c_str()), 0);
        const auto before = std::chrono::steady_clock::now();
        expectSorted(runOnItself(*p, false), "");
        const auto runTime = std::chrono::steady_clock::now() - before;
        constexpr int Breaks = 20;
        for (int i = 0; i < Breaks; ++i) {
            SCOPED_TRACE(traceName(*p, "break " + std::to_string(i)));
            e2e::writeFile(path("f.txt"), contents);  // through the link too
            RunOptions options;
            bool opened = false;
            options.whileRunning = [&](pid_t pid) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!(opened = holdsOpen(pid, path("f.txt"))) &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                std::this_thread::sleep_for(runTime * i / Breaks);
                ::kill(pid, SIGINT);
            };
            RunResult r = runOnItself(*p, false, options);
            EXPECT_TRUE(opened) << "the run was not seen with its file open";
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            const Bytes end = e2e::readFile(path("f.txt"));
            if (exitedWith(r, 0)) {
                EXPECT_TRUE(end == sorted) << "a run that ended well left the file unsorted";
            } else {
                EXPECT_TRUE(exitedWith(r, 255));
                EXPECT_TRUE(end == contents || end == sorted)
                    << "the break left a part of each text";
            }
            EXPECT_TRUE(e2e::readFile(path("link")) == end);
            EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"f.txt", "link"}));
        }
        ASSERT_EQ(::unlink(path("link").c_str()), 0);
    }
}

// The file sorted onto itself keeps its access list (DACL), entry by entry,
// as the system shows it after the run; under wine the list is the one
// wine makes of the file's mode.
TEST_F(OwnOutputTest, SortedFileKeepsItsAccessListOnWindows) {
    if (!e2e::windowsPrograms()) {
        GTEST_SKIP()
            << "Windows programs only; SortedFileKeepsItsAclAttributesAndOwner shows the POSIX ACL";
    }
    const std::string showAccessList = e2e::windowsTestHelper("show_dacl.exe");
    ASSERT_TRUE(e2e::fileExists(showAccessList)) << showAccessList;
    auto accessList = [&] {
        RunOptions options;
        options.cwd = dir;
        return e2e::run(showAccessList, {"f.txt"}, e2e::inputNull(), options).out;
    };
    for (const Program* p : BothPrograms) {
        for (unsigned mode : {0600u, 0640u, 0644u, 0664u, 0666u}) {
            for (bool throughStandardInput : {false, true}) {
                SCOPED_TRACE(traceName(
                    *p, "mode " + std::to_string(mode) +
                            (throughStandardInput ? ", through standard input" : ", by name")));
                e2e::writeFile(path("f.txt"), unsortedFor(*p));
                ASSERT_EQ(::chmod(path("f.txt").c_str(), mode), 0);
                const Bytes before = accessList();
                ASSERT_NE(before, "");
                expectSorted(runOnItself(*p, throughStandardInput), "");
                EXPECT_EQ(accessList(), before);
                EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p))
                    << "the file is not sorted";
                EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
            }
        }
    }
}

}  // namespace
