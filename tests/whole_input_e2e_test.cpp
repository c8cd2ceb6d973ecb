// A regular input file, named or given as standard input at any offset, is
// read whole into the program's own memory in one piece; a pipe in blocks.
// Every route gives the same bytes and the same message at the same byte:
// the text sorted, "Too many lines" at the 5001st item, "Out of memory" one
// byte past the item memory, Ctrl-Z, cut lines and missing line ends alike;
// only a file, never a pipe, is read behind its Ctrl-Z to tell what stands
// there. The file is never mapped, so no other view of it can empty it.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::Bytes;
using e2e::descendingItems;
using e2e::Karvelin;
using e2e::Mirodane;
using e2e::Program;
using e2e::RunOptions;
using e2e::RunResult;

enum class Route { NamedFile, StandardInputFile, StandardInputAtOffset, Pipe };

struct RouteCase {
    const char* name;
    Route route;
    bool file;  // a regular file, read whole
};

const std::vector<RouteCase> Routes = {
    {"a named file", Route::NamedFile, true},
    {"standard input, a file at its start", Route::StandardInputFile, true},
    {"standard input, a file at offset 7", Route::StandardInputAtOffset, true},
    {"a pipe", Route::Pipe, false},
};

// Text the program is to read, and what it says: nothing (the text sorted)
// or a message; and what a file, read behind its Ctrl-Z, tells instead.
struct TextCase {
    const char* name;
    Bytes text;
    const char* message;
    const char* fileNotice = "";
};

class WholeInputTest : public e2e::ProgramTest {
protected:
    // Runs P on Text with Args, the text coming by Route.
    RunResult runBy(const Program& p, Route route, const Bytes& text, std::vector<std::string> args,
                    RunOptions options = {}) {
        const std::string in = path("in.txt");
        e2e::writeFile(in, route == Route::StandardInputAtOffset ? "skipped" + text : text);
        switch (route) {
            case Route::NamedFile:
                args.push_back("<in.txt");
                return run(p, args, e2e::inputNull(), options);
            case Route::StandardInputFile: break;
            case Route::StandardInputAtOffset:
                options.wrapper = {"/bin/sh", "-c",
                                   "dd bs=7 count=1 of=/dev/null 2>/dev/null; exec \"$0\" \"$@\""};
                break;
            case Route::Pipe:
                options.wrapper = {"/bin/sh", "-c", "cat '" + in + "' | \"$0\" \"$@\""};
                return run(p, args, e2e::inputNull(), options);
        }
        return run(p, args, e2e::inputFile(in), options);
    }

    // Each case through every route: the same output and the same message.
    void expectEveryRouteAlike(const Program& p, const std::vector<TextCase>& cases,
                               const std::vector<std::string>& args = {}) {
        for (const TextCase& c : cases) {
            const RunResult blocks = runBy(p, Route::Pipe, c.text, args);
            if (c.message[0] != '\0') e2e::expectMessage(blocks, p, c.message);
            else EXPECT_TRUE(e2e::exitedWith(blocks, 0)) << c.name;
            for (const RouteCase& r : Routes) {
                SCOPED_TRACE(e2e::traceName(p, std::string(c.name) + ", " + r.name));
                const RunResult got = runBy(p, r.route, c.text, args);
                EXPECT_TRUE(e2e::exitedWith(got, 0));
                if (r.file && c.fileNotice[0] != '\0')
                    EXPECT_EQ(got.err, e2e::consoleMessage(p, c.fileNotice));
                else EXPECT_EQ(got.err, blocks.err);
                EXPECT_EQ(got.out, blocks.out);
            }
        }
    }
};

TEST_F(WholeInputTest, LinesAreTheSameByEveryRoute) {
    // 2570 lines of 254 characters and one of 9 fill the item memory to its
    // last byte.
    const Bytes fitting = descendingItems(Mirodane, 2570, 254) + "999999999\r\n";
    const std::vector<TextCase> cases = {
        {"5000 lines", descendingItems(Mirodane, 5000, 20), ""},
        {"5001 lines", descendingItems(Mirodane, 5001, 20), "Too many lines"},
        {"the item memory filled to its last byte", fitting, ""},
        {"one byte past the item memory", fitting + "\r\n", "Out of memory"},
        {"text behind a Ctrl-Z", "b\r\na\r\n\032c\r\n", "", "Text after Ctrl-Z, not read"},
        {"a Ctrl-Z first", "\032b\r\na\r\n", "", "Text after Ctrl-Z, not read"},
        {"a line over 255 characters, LF line ends", std::string(300, 'x') + "\r\nb\nc\na\n", ""},
        {"no line end at the end", "c\r\nb\r\na", ""},
        {"a CR as the last byte", "c\r\nb\r\na\r", ""},
        {"lone CRs and LFs", "c\rb\n\ra\r\n\n", ""},
        {"NUL codes", Bytes("b\0\r\n\0a\r\n", 8), ""},
        {"an empty file", "", ""},
    };
    expectEveryRouteAlike(Mirodane, cases);
    expectEveryRouteAlike(Mirodane, {cases[0], cases[4], cases[6]}, {"/D", "/K3,9"});
}

TEST_F(WholeInputTest, ParagraphsAreTheSameByEveryRoute) {
    // 2520 lines of 255 characters and one of 155 fill the item memory to
    // its last byte; the trailing blanks of the last are not stored.
    const Bytes lines = descendingItems(Mirodane, 2520, 255);  // one paragraph
    const Bytes oneParagraph = lines + std::string(155, 'L') + " \t \r\n";
    const std::vector<TextCase> cases = {
        {"5000 paragraphs", descendingItems(Karvelin, 5000, 20), ""},
        {"5001 paragraphs", descendingItems(Karvelin, 5001, 20), "Too many paragraphs"},
        {"the item memory filled to its last byte", oneParagraph + "\r\n \r\n\t\r\n", ""},
        {"one byte past the item memory", lines + std::string(156, 'L') + "\r\n", "Out of memory"},
        {"one line past the item memory", oneParagraph + "x\r\n", "Out of memory"},
        {"2520 paragraphs of one line", descendingItems(Karvelin, 2520, 255), ""},
        {"text behind a Ctrl-Z", "b\r\n\r\na\r\n\032c\r\n", "", "Text after Ctrl-Z, not read"},
        {"no line end at the end", "c\r\nd\r\n\r\nb\r\n  \r\na", ""},
    };
    expectEveryRouteAlike(Karvelin, cases);
    expectEveryRouteAlike(Karvelin, {cases[0], cases[6]}, {"/D", "/K2;1,9"});
}

// Whoever reads standard input next finds it read to its end, as after a
// read in blocks.
TEST_F(WholeInputTest, SharedStandardInputIsLeftAtItsEnd) {
    for (const Program* p : e2e::BothPrograms) {
        SCOPED_TRACE(p->name);
        const Bytes text = descendingItems(*p, 100, 20);
        const RunResult blocks = runBy(*p, Route::Pipe, text, {});
        RunOptions options;
        options.wrapper = {"/bin/sh", "-c", "\"$0\" \"$@\"; cat"};
        const RunResult got = runBy(*p, Route::StandardInputFile, text, {}, options);
        EXPECT_TRUE(e2e::exitedWith(got, 0));
        EXPECT_EQ(got.out, blocks.out);
    }
}

// A regular file is read whole in one read of its size from where it stands,
// and never mapped: a view of the file would change under another process
// that rewrites it, and a file sorted onto itself through another view of
// it would lose its text.
TEST_F(WholeInputTest, ARegularFileIsReadInOnePieceAndNeverMapped) {
    if (e2e::windowsPrograms()) GTEST_SKIP() << "strace cannot follow the Windows programs";
    if (e2e::emulatedPrograms()) {
        GTEST_SKIP()
            << "strace sees qemu's reads and mappings, not the program's: qemu maps a file in "
               "whole pages at an address of its own (MAP_FIXED), as it maps the program itself";
    }
    if (e2e::underStrace({}).empty()) GTEST_SKIP() << "strace is not installed";
    for (const Program* p : e2e::BothPrograms) {
        const Bytes text = descendingItems(*p, 2000, 20);
        for (const RouteCase& r : Routes) {
            if (!r.file) continue;
            SCOPED_TRACE(e2e::traceName(*p, r.name));
            const std::string trace = path("trace");
            RunOptions options;
            options.wrapper = e2e::underStrace({"-e", "trace=read,mmap", "-o", trace});
            const RunResult got = runBy(*p, r.route, text, {}, options);
            EXPECT_TRUE(e2e::exitedWith(got, 0));
            EXPECT_EQ(got.out, e2e::ascendingItems(*p, 2000, 20));
            const Bytes calls = e2e::readFile(trace);
            EXPECT_NE(calls.find(", " + std::to_string(text.size()) +
                                 ") = " + std::to_string(text.size())),
                      Bytes::npos)
                << calls;
            const int input = r.route == Route::NamedFile ? 3 : 0;
            EXPECT_EQ(calls.find("MAP_PRIVATE, " + std::to_string(input) + ", 0)"), Bytes::npos)
                << calls;
        }
    }
}

// An output that is the input under a name the identity check cannot see
// (an overlay file system's merged view of the file in its upper layer)
// loses nothing: the whole input stands in memory before the output is
// emptied, and the text is sorted.
TEST_F(WholeInputTest, AnOutputThatIsAnotherViewOfTheInputLosesNothing) {
    if (e2e::windowsPrograms()) GTEST_SKIP() << "overlay mounts are a Linux matter";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an overlay needs root";
    for (const char* dir : {"lower", "upper", "work", "merged"})
        std::filesystem::create_directory(path(dir));
    const std::string options =
        "lowerdir=" + path("lower") + ",upperdir=" + path("upper") + ",workdir=" + path("work");
    if (::mount("overlay", path("merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
    for (const Program* p : e2e::BothPrograms) {
        SCOPED_TRACE(p->name);
        const Bytes text = descendingItems(*p, 3000, 30);
        e2e::writeFile(path("upper/f.txt"), text);
        e2e::expectSorted(run(*p, {"<upper/f.txt", ">merged/f.txt"}), "");
        EXPECT_EQ(e2e::readFile(path("upper/f.txt")), e2e::ascendingItems(*p, 3000, 30));
        e2e::writeFile(path("upper/f.txt"), text);
        e2e::expectSorted(run(*p, {">upper/f.txt"}, e2e::inputFile(path("merged/f.txt"))), "");
        EXPECT_EQ(e2e::readFile(path("merged/f.txt")), e2e::ascendingItems(*p, 3000, 30));
    }
    ::umount2(path("merged").c_str(), MNT_DETACH);
}

}  // namespace
