// Runs of the sorters on one file keep apart through a lock only they take,
// on one byte far past the text: a run that finds it held by another run
// waits for it at most 5 seconds, then says "File in use, file not changed"
// and writes nothing; a run that waited works on what the name holds when
// its turn comes; another program's flock neither blocks a run nor is
// broken by it. The Windows programs lock the same byte; these tests take
// the lock the POSIX way, and are left out for them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::ascendingItems;
using e2e::BothPrograms;
using e2e::Bytes;
using e2e::descendingItems;
using e2e::expectMessage;
using e2e::expectSorted;
using e2e::inputFile;
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::traceName;

constexpr off_t LockByte = 0x7FFFFFFFFFFFFFFE;

struct flock lockOfByte(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = LockByte;
    lock.l_len = 1;
    return lock;
}

// The lock byte of Path held by this process (shared or exclusive) until
// the object ends, as another run would hold it.
struct HeldLock {
    HeldLock(const std::string& path, short type) {
        fd = ::open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        struct flock lock = lockOfByte(type);
        held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool held = false;
};

// Whether some process holds the lock byte of Path.
bool lockByteHeld(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = lockOfByte(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

class RunsApartTest : public e2e::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (e2e::windowsPrograms()) GTEST_SKIP() << "the lock is taken here the POSIX way";
    }
};

// A lock byte held by another run, on each of the three uses: the run
// waits, then reports the file in use, and neither the file it would write
// nor its input changes.
TEST_F(RunsApartTest, LockHeldByAnotherRunIsFileInUseAndNothingWritten) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        const char* standardInput;  // null: none
        const char* locked;         // the file whose lock byte the other run holds
        short type;
    };
    const std::vector<Case> cases = {
        {"onto itself, held shared by a reader", {"<f.txt", ">f.txt"}, nullptr, "f.txt", F_RDLCK},
        {"onto itself through standard input", {">f.txt"}, "f.txt", "f.txt", F_WRLCK},
        {"a distinct output, held by its writer", {"<in.txt", ">f.txt"}, nullptr, "f.txt", F_WRLCK},
        {"an input, held by its writer", {"<in.txt", ">f.txt"}, nullptr, "in.txt", F_WRLCK},
        {"standard input, held by its writer", {">f.txt"}, "in.txt", "in.txt", F_WRLCK},
    };
    for (const Program* p : BothPrograms) {
        const Bytes unsorted = descendingItems(*p, 50, 12);
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            const bool onItself = c.args.back() == ">f.txt" && c.args.front() != "<in.txt" &&
                                  (!c.standardInput || std::string(c.standardInput) == "f.txt");
            e2e::writeFile(path("f.txt"), onItself ? unsorted : "kept\r\n");
            e2e::writeFile(path("in.txt"), unsorted);
            const Bytes before = e2e::readFile(path("f.txt"));
            HeldLock other(path(c.locked), c.type);
            ASSERT_TRUE(other.held);
            RunOptions options;
            options.timeoutMs = 15000;
            e2e::Input input =
                c.standardInput ? inputFile(path(c.standardInput)) : e2e::inputNull();
            expectMessage(run(*p, c.args, input, options), *p, "File in use, file not changed");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == before) << "the file was written";
            EXPECT_TRUE(e2e::readFile(path("in.txt")) == unsorted) << "the input was written";
            EXPECT_EQ(e2e::listDirectory(dir), (std::vector<std::string>{"f.txt", "in.txt"}));
        }
    }
}

// A script that guards the file with flock, on a descriptor of its own or
// through flock(1), sorts it onto itself: the run neither waits for that
// lock nor breaks it.
TEST_F(RunsApartTest, AnotherProgramsFlockNeitherBlocksARunNorIsBroken) {
    if (!e2e::fileExists("/usr/bin/flock")) GTEST_SKIP() << "flock(1) is not installed";
    struct Case {
        const char* name;
        std::vector<std::string> wrapper;
    };
    const std::vector<Case> cases = {
        {"flock(1) around the run", {"/usr/bin/flock", "f.txt"}},
        {"a script that holds flock on the file",
         {"/bin/bash", "-c", "exec 9>>f.txt; flock 9; \"$0\" \"$@\""}},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::writeFile(path("f.txt"), descendingItems(*p, 50, 12));
            RunOptions options;
            options.wrapper = c.wrapper;
            expectSorted(run(*p, {"<f.txt", ">f.txt"}, e2e::inputNull(), options), "");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == ascendingItems(*p, 50, 12));
        }
    }
}

// Run A sorts f.txt onto itself and is slowed down while it holds the lock;
// run B, descending, starts meanwhile and waits. B then works on what the
// name holds, A's result, and its own result is what stays: by the new file
// that took the name, or in place where a second link keeps the file.
TEST_F(RunsApartTest, ARunThatWaitedWorksOnWhatTheNameHolds) {
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        std::string name;
        bool secondLink;
        bool throughStandardInput;
    };
    const std::vector<Case> cases = {
        {"by a new file", false, false},
        {"by a new file, B through standard input", false, true},
        {"in place", true, false},
        {"in place, B through standard input", true, true},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            e2e::removeTree(dir);
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            e2e::writeFile(path("f.txt"), descendingItems(*p, 300, 12));
            if (c.secondLink) {
                ASSERT_EQ(::link(path("f.txt").c_str(), path("other").c_str()), 0);
            }
            RunOptions slowed;
            slowed.wrapper = e2e::underStrace({"-e", "inject=fsync:delay_enter=700000"});
            RunResult b;
            bool waited = false;
            slowed.whileRunning = [&](pid_t) {
                for (int i = 0; i < 3000 && !lockByteHeld(path("f.txt")); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                waited = lockByteHeld(path("f.txt"));
                const std::vector<std::string> args =
                    c.throughStandardInput ? std::vector<std::string>{">f.txt", "/D"}
                                           : std::vector<std::string>{"<f.txt", ">f.txt", "/D"};
                RunOptions options;
                options.timeoutMs = 15000;
                b = run(*p, args,
                        c.throughStandardInput ? inputFile(path("f.txt")) : e2e::inputNull(),
                        options);
            };
            RunResult a = run(*p, {"<f.txt", ">f.txt"}, e2e::inputNull(), slowed);
            EXPECT_TRUE(waited) << "run A never held the lock";
            expectSorted(a, "");
            expectSorted(b, "");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == descendingItems(*p, 300, 12))
                << "the later run's result was lost";
            EXPECT_EQ(e2e::listDirectory(dir).size(), c.secondLink ? 2u : 1u)
                << "a file was left behind";
        }
    }
}

// A crowd of runs on one file at once, by name and through standard input,
// by the new file and in place: the file always ends as the whole sorted
// text; a run may find the file in use, and says so.
TEST_F(RunsApartTest, CrowdOfRunsOnOneFileEndsWithTheWholeSortedText) {
    const std::string crowd =
        "for i in $(seq 15); do \"$0\" \"$@\" \"<f.txt\" \">f.txt\" & "
        "\"$0\" \"$@\" \">f.txt\" < f.txt & done; wait";
    for (const Program* p : BothPrograms) {
        for (bool secondLink : {false, true}) {
            SCOPED_TRACE(traceName(*p, secondLink ? "in place" : "by a new file"));
            e2e::removeTree(dir);
            ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
            e2e::writeFile(path("f.txt"), descendingItems(*p, 3000, 20));
            if (secondLink) {
                ASSERT_EQ(::link(path("f.txt").c_str(), path("other").c_str()), 0);
            }
            RunOptions options;
            options.wrapper = {"/bin/bash", "-c", crowd};
            options.timeoutMs = 30000;
            RunResult r = run(*p, {}, e2e::inputNull(), options);
            EXPECT_TRUE(e2e::exitedWith(r, 0));
            const Bytes inUse = e2e::consoleMessage(*p, "File in use, file not changed");
            Bytes rest = r.err;
            for (std::size_t at; (at = rest.find(inUse)) != Bytes::npos;)
                rest.erase(at, inUse.size());
            EXPECT_EQ(rest, "") << "a run said more than that the file was in use";
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == ascendingItems(*p, 3000, 20))
                << "the file is damaged";
            EXPECT_EQ(e2e::listDirectory(dir).size(), secondLink ? 2u : 1u)
                << "a file was left behind";
        }
    }
}

}  // namespace
