// What takes the place of a file sorted onto itself: the new file gets the
// whole text first and then the old file's metadata, the permission bits
// last, so that it never admits anyone the old file shut out; set-id bits
// and file capabilities are kept on both routes; a directory that could
// never lose the new file again, or that refuses the rename, takes the
// rewrite in place, from the text in memory; two names of one FIFO are
// refused before either is opened. POSIX only: the Windows programs keep
// their own metadata and have none of these.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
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
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::traceName;

Bytes unsortedFor(const Program& p) { return descendingItems(p, 300, 12); }
Bytes sortedFor(const Program& p) { return ascendingItems(p, 300, 12); }

// An access ACL as system.posix_acl_access holds it: the owner rw, user
// 4242 nothing, the group r, the mask r, others nothing. A member of the
// file's group who is user 4242 may not read it, though the mode (0640)
// alone would let him.
std::string aclShuttingOut4242() {
    return e2e::accessAcl({{1, 6, e2e::NoAclId},
                           {2, 0, 4242},
                           {4, 4, e2e::NoAclId},
                           {0x10, 4, e2e::NoAclId},
                           {0x20, 0, e2e::NoAclId}});
}

// A file capability as security.capability holds it (revision 2):
// cap_net_raw permitted and effective.
std::string netRawCapability() {
    std::string cap;
    auto put = [&cap](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) cap += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(0x02000001);  // revision 2, effective
    put(1u << 13);    // permitted: CAP_NET_RAW
    put(0);           // inheritable
    put(0);
    put(0);
    return cap;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class ReplacementTest : public e2e::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (e2e::windowsPrograms()) GTEST_SKIP() << "POSIX metadata, signals and FIFOs";
    }

    RunResult runOnItself(const Program& p, RunOptions options = {}) {
        return run(p, {"<f.txt", ">f.txt"}, e2e::inputNull(), std::move(options));
    }

    // The system calls of the set Calls in a run on f.txt, one line each.
    std::vector<std::string> tracedCalls(const Program& p, const std::vector<std::string>& rules) {
        const std::string traceDir = e2e::makeTempDir();
        const std::string trace = traceDir + "/trace";
        RunOptions options;
        std::vector<std::string> strace = {"-o", trace};
        for (const std::string& rule : rules) strace.insert(strace.end(), {"-e", rule});
        options.wrapper = e2e::underStrace(strace);
        expectSorted(runOnItself(p, options), "");
        std::ifstream file(trace);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        e2e::removeTree(traceDir);
        return lines;
    }
};

// The first line of Lines that starts with Call and holds Text; -1 when
// none does.
int lineOf(const std::vector<std::string>& lines, const std::string& call,
           const std::string& text = "") {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(call + "(", 0) == 0 && lines[i].find(text) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

// The new file is made owner-only; the whole text goes in first, then its
// owner, the ACL before any other attribute, and the permission bits last:
// at no moment can user 4242 read it.
TEST_F(ReplacementTest, NewFileGetsTheTextFirstAndItsPermissionBitsLast) {
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    const std::string acl = aclShuttingOut4242();
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        if (const std::string why = e2e::writeFileWithAcl(path("f.txt"), unsortedFor(*p), acl);
            !why.empty()) {
            GTEST_SKIP() << "this file system takes no ACL or user attributes: " << why;
        }
        const std::vector<std::string> lines = tracedCalls(
            *p, {"trace=openat,pwrite64,fchown,fsetxattr,fchmod,fsync,renameat,rename"});
        const int made = lineOf(lines, "openat", "\".f.txt.");
        const int text = lineOf(lines, "pwrite64");
        const int owner = lineOf(lines, "fchown");
        const int aclSet = lineOf(lines, "fsetxattr", "system.posix_acl_access");
        const int userSet = lineOf(lines, "fsetxattr", "user.origin");
        const int mode = lineOf(lines, "fchmod");
        const int flushed = lineOf(lines, "fsync");
        const int renamed = lineOf(lines, "renameat", "\".f.txt.");
        ASSERT_GE(made, 0) << "no new file was made";
        EXPECT_NE(lines[made].find("O_EXCL"), std::string::npos) << lines[made];
        EXPECT_NE(lines[made].find("O_NOFOLLOW"), std::string::npos) << lines[made];
        EXPECT_NE(lines[made].find(", 0600)"), std::string::npos) << lines[made];
        EXPECT_LT(made, text);
        EXPECT_LT(text, owner);
        EXPECT_LT(owner, aclSet);
        EXPECT_LT(aclSet, userSet);
        EXPECT_LT(userSet, mode);
        EXPECT_LT(mode, flushed);
        EXPECT_LT(flushed, renamed);
        EXPECT_EQ(e2e::attributeOf(path("f.txt"), "system.posix_acl_access"), acl);
        EXPECT_EQ(e2e::fileMode(path("f.txt")), 0640u);
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p));
    }
}

// Where the rename is refused, the text is written in place from memory:
// the new file is opened once, when it is made, and never again by its
// name, which its directory's owner could have swapped for a symlink.
TEST_F(ReplacementTest, RefusedRenameNeverOpensTheNewFileAgain) {
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : BothPrograms) {
        SCOPED_TRACE(p->name);
        e2e::writeFile(path("f.txt"), unsortedFor(*p));
        const ino_t inode = statOf(path("f.txt")).st_ino;
        int opens = 0;
        for (const std::string& line :
             tracedCalls(*p, {"trace=open,openat,/^rename", "inject=/^rename:error=EXDEV"})) {
            if (line.rfind("open", 0) == 0 && line.find(".f.txt.") != std::string::npos) ++opens;
        }
        EXPECT_EQ(opens, 1);
        EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p));
        EXPECT_EQ(statOf(path("f.txt")).st_ino, inode);
        EXPECT_EQ(e2e::listDirectory(dir), std::vector<std::string>{"f.txt"});
    }
}

// Set-id bits and file capabilities survive a sort onto itself, by the new
// file and in place (a second link), for root and for the file's owner,
// whose own write would clear a set-user-id bit.
TEST_F(ReplacementTest, SetIdBitsAndCapabilitiesAreKept) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to set capabilities and to run as the file's owner";
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const std::string capability = netRawCapability();
    struct Case {
        const char* name;
        bool secondLink;
        uid_t user;  // 0: root
        mode_t mode;
        bool withCapability;
    };
    const std::vector<Case> cases = {
        {"root, by a new file", false, 0, 06755, true},
        {"root, in place", true, 0, 06755, true},
        {"the owner, by a new file", false, 65534, 04755, false},
        {"the owner, in place", true, 65534, 04755, false},
    };
    for (const Program* p : BothPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(traceName(*p, c.name));
            ::unlink(path("other").c_str());
            e2e::writeFile(path("f.txt"), unsortedFor(*p));
            ASSERT_EQ(::chown(path("f.txt").c_str(), c.user, c.user ? 65534 : 0), 0);
            ASSERT_EQ(::chmod(path("f.txt").c_str(), c.mode), 0);
            if (c.withCapability && ::setxattr(path("f.txt").c_str(), "security.capability",
                                               capability.data(), capability.size(), 0) != 0) {
                GTEST_SKIP() << "this file system takes no file capabilities: "
                             << std::strerror(errno);
            }
            if (c.secondLink) {
                ASSERT_EQ(::link(path("f.txt").c_str(), path("other").c_str()), 0);
            }
            const ino_t inode = statOf(path("f.txt")).st_ino;
            RunOptions options;
            options.user = c.user;
            expectSorted(runOnItself(*p, options), "");
            EXPECT_TRUE(e2e::readFile(path("f.txt")) == sortedFor(*p)) << "the file is not sorted";
            EXPECT_EQ(statOf(path("f.txt")).st_mode & 07777, c.mode);
            if (c.withCapability) {
                EXPECT_EQ(e2e::attributeOf(path("f.txt"), "security.capability"), capability);
            }
            EXPECT_EQ(statOf(path("f.txt")).st_ino == inode, c.secondLink);
        }
    }
}

// An append-only or immutable directory could never lose a new file made
// in it: that is seen by its flags first, and the file rewritten in place.
TEST_F(ReplacementTest, AppendOnlyOrImmutableDirectoryTakesTheRewriteInPlace) {
    const std::string mounted = path("fs");
    ASSERT_EQ(::mkdir(mounted.c_str(), 0700), 0);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs: " << std::strerror(errno);
    }
    const std::string sub = mounted + "/d";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    for (const Program* p : BothPrograms) {
        for (int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
            SCOPED_TRACE(traceName(*p, flag == FS_APPEND_FL ? "append-only" : "immutable"));
            e2e::writeFile(sub + "/f.txt", unsortedFor(*p));
            int fd = ::open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            int flags = flag;
            const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            const int error = errno;
            RunResult r;
            if (set) r = run(*p, {"<fs/d/f.txt", ">fs/d/f.txt"});
            flags = 0;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
            if (!set) {
                ::umount2(mounted.c_str(), MNT_DETACH);
                GTEST_SKIP() << "cannot set the directory's flags: " << std::strerror(error);
            }
            expectSorted(r, "");
            EXPECT_TRUE(e2e::readFile(sub + "/f.txt") == sortedFor(*p)) << "the file is not sorted";
            EXPECT_EQ(e2e::listDirectory(sub), std::vector<std::string>{"f.txt"})
                << "a file was left behind";
        }
    }
    ::umount2(mounted.c_str(), MNT_DETACH);
}

// Two names of one FIFO, with nobody at its other end: refused before
// either is opened, so the run never waits on itself.
TEST_F(ReplacementTest, OneFifoNamedAsBothIsFileCreationErrorWithoutWaiting) {
    ASSERT_EQ(::mkfifo(path("p").c_str(), 0666), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"<p", ">p"}, {"<./p", ">p"}, {"<P", ">p"}, {"<p", ">" + path("p")}};
    for (const Program* p : BothPrograms) {
        for (const std::vector<std::string>& args : cases) {
            SCOPED_TRACE(traceName(*p, args[0] + " " + args[1]));
            expectMessage(run(*p, args), *p, "File creation error");
        }
    }
}

}  // namespace
