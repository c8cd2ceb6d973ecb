/*
 * Describes the two sort programs under test, runs them in a test's own directory and checks how a
 * run ended together with what it wrote. The Program objects are built at start-up from the help
 * texts and the paths; ProgramTest::run hands one of them to e2e::run, and the RunResult goes on
 * to one of the expect functions. The longer checks of ProgramTest write f.txt, run the program on
 * it and then compare file and result. Expected texts depend on the program, which is recognised
 * by the address of its object, so tests must pass Mirodane or Karvelin themselves and no copy.
 */
#include "e2e_checks.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace e2e {

namespace {

// Without TEXTSORT_BIN_DIR, or with an empty one, the path given at build time counts. Otherwise
// NAME.exe in that directory wins over plain NAME. The plain path is returned unchecked, so a
// missing program shows only when it is run.
std::string programPath(const std::string& name, const char* built) {
    const char* dir = std::getenv("TEXTSORT_BIN_DIR");
    if (!dir || !*dir) return built;
    const std::string plain = std::string(dir) + "/" + name;
    return fileExists(plain + ".exe") ? plain + ".exe" : plain;
}

bool endsWith(const std::string& s, const std::string& end) {
    // The sizes are compared first, as the subtraction would wrap around for a text shorter than
    // the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Keeps the CR LF. The text must hold one, since npos + 2 would wrap around to 1.
Bytes firstLine(const Bytes& text) { return text.substr(0, text.find("\r\n") + 2); }

// The nine help lines of the line sorter, each ended by CR LF.
const Bytes MirodaneHelp =
    "MIRODANE v2.3 - Sort lines in textfile.\r\n"
    "Usage  : MIRODANE [<in] [>out] [/option[...] [...]]\r\n"
    "Options:\r\n"
    "    K[c1][,c2]  Define key first col c1 [1], last col c2 [255].\r\n"
    " or K[c1][,+c2]            first col c1 [1], nr of cols c2 [255].\r\n"
    "    D  Sort in descending order.\r\n"
    "    I  Ignore upper/lower case. Implied by /L.\r\n"
    "    L  Sort in Lexical order (control,punctuation,digits,letters). Implies /I.\r\n"
    "    H  Send this help text to (redirected) output.\r\n";

// The fifteen help lines of the paragraph sorter, each ended by CR LF.
const Bytes KarvelinHelp =
    "KARVELIN v2.2 - Sort text paragaphs (blocks of text lines separated by\r\n"
    "one or more blank lines). Output paragraphs are separated by one blank\r\n"
    "line. Max line length is 255.\r\n"
    "\r\n"
    "Usage  : KARVELIN [<in] [>out] [/option[...] [...]]\r\n"
    "Options:\r\n"
    "  K[lineref][;colref]           Define Key line(s)/column(s).\r\n"
    "     with lineref = [l1][,l2]   First line l1 [1], last line   l2 [l1].\r\n"
    "                 or [l1][,+l2]  First line l1 [1], nr of lines l2 [1].\r\n"
    "          colref  = [c1][,c2]   First col  c1 [1], last col    c2 [255].\r\n"
    "                 or [c1][,+c2]  First col  c1 [1], nr of cols  c2 [255].\r\n"
    "  D  Sort in descending order.\r\n"
    "  I  Ignore upper/lower case. Implied by /L.\r\n"
    "  L  Sort in lexical order (control,punctuation,digits,letters). Implies /I.\r\n"
    "  H  Send this help text to (redirected) output.\r\n";

}  // namespace

// Globals of one source file are built in their order, so the help texts must stay above this. The
// environment is read at that time too: setting TEXTSORT_BIN_DIR later in a test does not change
// the path.
const Program Mirodane = {"mirodane", programPath("mirodane", MIRODANE_BIN),
                          "MIRODANE: ", firstLine(MirodaneHelp), MirodaneHelp};
const Program Karvelin = {"karvelin", programPath("karvelin", KARVELIN_BIN),
                          "KARVELIN: ", firstLine(KarvelinHelp), KarvelinHelp};

const std::vector<const Program*> BothPrograms = {&Mirodane, &Karvelin};

std::string traceName(const Program& p, const std::string& name) {
    return std::string(p.name) + ", " + name;
}

// The helpers lie beside the program directory: with /out/bin the path is
// /out/bin/../test-helpers/NAME.
std::string windowsTestHelper(const std::string& name) {
    const char* dir = std::getenv("TEXTSORT_BIN_DIR");
    return std::string(dir ? dir : ".") + "/../test-helpers/" + name;
}

bool windowsPrograms() {
    // Judged by the first program alone, so both must be of the same kind. The answer is kept from
    // the first call on, which must not come before Mirodane is built.
    static const bool windows = endsWith(Mirodane.binary, ".exe");
    return windows;
}

// A runner that starts .exe files does not count as emulation here.
bool emulatedPrograms() { return !runnerPath().empty() && !windowsPrograms(); }

// Takes the emulator's own report of a fatal signal off the error output, so that only the
// program's text is compared. With "A\n" before the report line the result is "A\n".
Bytes programError(const RunResult& r) {
    const std::string report = "qemu: uncaught target signal ";
    const std::size_t line = r.err.rfind(report);
    if (!emulatedPrograms() || r.exited || line == Bytes::npos) return r.err;
    // The report must start a line; in the middle of one it is left in place.
    if (line != 0 && r.err[line - 1] != '\n') return r.err;
    // It must also be the last line, closed by the final line feed. If more follows, or the line
    // feed is missing, nothing is removed.
    if (r.err.find('\n', line) != r.err.size() - 1) return r.err;
    return r.err.substr(0, line);
}

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Four upper-case hexadecimal digits at Position of Text.
bool hasHexWordAt(const std::string& text, std::size_t position) {
    for (std::size_t i = position; i < position + 4; ++i) {
        if (i >= text.size() || !isHexDigit(text[i])) return false;
    }
    return true;
}

// Item Number of Width characters, as the program writes it; paragraphs
// after the first follow an empty line.
void appendItem(Bytes& out, const Program& p, int number, std::size_t width, bool first) {
    // Adding 100000 gives six digits up to number 899999, so the order as text equals the order as
    // numbers.
    std::string line = std::to_string(100000 + number);
    // Width must be at least 6, or digits are cut off. Item 7 with width 10 is 100007 and four
    // dots.
    line.resize(width, '.');
    if (&p == &Karvelin && !first) out += "\r\n";
    out.append(line).append("\r\n");
}

}  // namespace

Bytes consoleMessage(const Program& p, const std::string& text) {
    Bytes message = p.prefix;
    message.append(text).append("\r\n");
    return message;
}

void expectSorted(const RunResult& r, const Bytes& expected) {
    EXPECT_TRUE(exitedWith(r, 0));
    // Compared with == because EXPECT_EQ would print both texts whole; a failure shows the sizes
    // and the first 400 bytes.
    EXPECT_TRUE(r.out == expected)
        << "output of " << r.out.size() << " bytes, expected " << expected.size() << ":\n"
        << ::testing::PrintToString(r.out.substr(0, 400));
    EXPECT_EQ(r.err, "");
}

// An empty notice demands an empty error output, as expectSorted does.
void expectSortedTelling(const RunResult& r, const Bytes& expected, const Program& p,
                         const std::string& notice) {
    EXPECT_TRUE(exitedWith(r, 0));
    EXPECT_TRUE(r.out == expected)
        << "output of " << r.out.size() << " bytes, expected " << expected.size() << ":\n"
        << ::testing::PrintToString(r.out.substr(0, 400));
    EXPECT_EQ(r.err, notice.empty() ? Bytes() : consoleMessage(p, notice));
}

// The exit code is 0 here too: a run that gives up with a message differs from a good one only by
// its texts.
void expectMessage(const RunResult& r, const Program& p, const std::string& message) {
    EXPECT_TRUE(exitedWith(r, 0));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, consoleMessage(p, message));
}

::testing::AssertionResult isRuntimeStop(const Bytes& out, int errorNumber) {
    char number[8];
    // At least three digits: error 2 is looked for as "Runtime error 002 at ".
    std::snprintf(number, sizeof number, "%03d", errorNumber);
    std::string head = "Runtime error ";
    head.append(number).append(" at ");
    // The head, then SSSS:OOOO, then ".\r\n".
    const std::size_t at = head.size();
    // The 12 characters are 4 digits, the colon, 4 digits and the 3 of the ending. The size is
    // tested first, so the fixed positions behind it exist.
    const bool matches = out.size() == at + 12 && out.compare(0, at, head) == 0 &&
                         hasHexWordAt(out, at) && out[at + 4] == ':' && hasHexWordAt(out, at + 5) &&
                         out.compare(at + 9, 3, ".\r\n") == 0;
    if (matches) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not a run-time stop with error " << number << ": \"" << out << "\"";
}

// A run-time stop writes its text to standard output, not to the error output, and its error
// number is the exit code.
void expectRuntimeStop(const RunResult& r, int error) {
    EXPECT_TRUE(exitedWith(r, error));
    EXPECT_TRUE(isRuntimeStop(r.out, error));
    EXPECT_EQ(r.err, "");
}

// The first item written is number count, so that one gets no empty line before it. Sorted in
// ascending order, this text becomes that of ascendingItems with the same count and width.
Bytes descendingItems(const Program& p, int count, std::size_t width) {
    Bytes out;
    for (int i = count; i >= 1; --i) appendItem(out, p, i, width, i == count);
    return out;
}

Bytes ascendingItems(const Program& p, int count, std::size_t width) {
    Bytes out;
    for (int i = 1; i <= count; ++i) appendItem(out, p, i, width, i == 1);
    return out;
}

// Builds the binary value of the attribute system.posix_acl_access: 4 bytes of version, then 8 for
// each entry in the given order, so three entries make 28 bytes.
Bytes accessAcl(const std::vector<AclEntry>& entries) {
    Bytes acl;
    auto put = [&acl](std::uint32_t value, int bytes) {
        // Lowest byte first on any host: the version 2 becomes 02 00 00 00.
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(2, 4);  // version
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return acl;
}

Bytes attributeOf(const std::string& path, const char* name) {
    char value[256];
    ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    // Any failure reads as "(none)", be it a missing attribute or a value over 256 bytes; an
    // attribute with an empty value gives an empty text.
    return n < 0 ? Bytes("(none)") : Bytes(value, static_cast<std::size_t>(n));
}

Bytes itemsText(const Program& p, const std::vector<std::string>& items) {
    Bytes out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (&p == &Karvelin && i > 0) out += "\r\n";
        out.append(items[i]).append("\r\n");
    }
    return out;
}

std::vector<std::string> underStrace(const std::vector<std::string>& options) {
    const std::string strace = "/usr/bin/strace";
    // An empty result tells the caller that strace cannot be run here.
    if (::access(strace.c_str(), X_OK) != 0) return {};
    // The leak checker of a sanitizer build cannot work under ptrace.
    std::vector<std::string> wrapper = {strace,      "-qq", "-o",
                                        "/dev/null", "-E",  "LSAN_OPTIONS=detect_leaks=0"};
    // The options go behind the fixed ones; the program and its arguments must follow the returned
    // words.
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return wrapper;
}

RunOptions outputTo(const std::string& path) {
    RunOptions options;
    options.output = OutputKind::Path;
    options.outputPath = path;
    return options;
}

RunOptions outputClosed() {
    RunOptions options;
    options.output = OutputKind::Closed;
    return options;
}

RunOptions interruptWhenWaiting(bool& waited) {
    RunOptions options;
    waited = false;
    // Holds a reference to waited, so the caller's variable must live until the run is over. The
    // signal is sent even if the wait was not seen; the test has to look at waited.
    options.whileRunning = [&waited](pid_t pid) {
        waited = waitUntilWaiting(pid, SIGINT);
        ::kill(pid, SIGINT);
    };
    return options;
}

RunResult ProgramTest::run(const Program& p, const std::vector<std::string>& args,
                           const Input& input, RunOptions options) {
    // Options is a copy, so the caller's object keeps its empty cwd. Names such as <in.txt are
    // thereby looked up in the test's directory.
    if (options.cwd.empty()) options.cwd = dir;
    return e2e::run(p.binary, args, input, options);
}

void ProgramTest::makeDir(const std::string& name) {
    ASSERT_EQ(::mkdir(path(name).c_str(), 0777), 0) << name;
}

void ProgramTest::expectOwnOutputSorted(const Program& p, const std::vector<OwnOutputRun>& runs,
                                        const Bytes& unsorted, const Bytes& sorted) {
    for (const OwnOutputRun& c : runs) {
        SCOPED_TRACE(c.name);
        // Written anew for each run, as the one before left the file sorted.
        writeFile(path("f.txt"), unsorted);
        Input input = c.throughStandardInput ? inputFile(path("f.txt")) : inputNull();
        // The sorted text goes to f.txt, so standard output must stay empty.
        expectSorted(run(p, c.args, input), "");
        EXPECT_TRUE(readFile(path("f.txt")) == sorted) << "the file is not sorted";
    }
}

void ProgramTest::expectFailedRunsLeaveOwnOutput(const Program& p,
                                                 const std::vector<FailingContents>& cases) {
    for (const FailingContents& c : cases) {
        for (bool throughStandardInput : {false, true}) {
            std::string trace = c.name;
            trace.append(throughStandardInput ? ", through standard input" : ", by name");
            SCOPED_TRACE(trace);
            writeFile(path("f.txt"), c.contents);
            RunResult r = throughStandardInput ? run(p, {">f.txt"}, inputFile(path("f.txt")))
                                               : run(p, {"<f.txt", ">f.txt"});
            expectMessage(r, p, c.message);
            EXPECT_TRUE(readFile(path("f.txt")) == c.contents) << "the file was changed";
            // No temporary file may be left behind either. The directory must therefore hold
            // nothing else when this check is called.
            EXPECT_EQ(listDirectory(dir), std::vector<std::string>{"f.txt"});
        }
    }
}

// The input must be large enough for the program to go on writing after 100 bytes, or it would end
// without noticing that the reader is gone.
void ProgramTest::expectQuietEndWhenTheReaderStops(const Program& p, const Bytes& input) {
    for (std::size_t readBytes : {std::size_t{0}, std::size_t{100}}) {
        std::string trace = "the reader takes ";
        trace.append(std::to_string(readBytes)).append(" bytes");
        SCOPED_TRACE(trace);
        RunOptions options;
        options.stopReadingOutputAfter = readBytes;
        RunResult r = run(p, {}, inputBytes(input), options);
        // Windows has no SIGPIPE: there the write fails and the program reports it, elsewhere the
        // signal ends the program before it can tell anything.
        if (windowsPrograms()) {
            EXPECT_TRUE(exitedWith(r, 0));
            EXPECT_EQ(r.err, consoleMessage(p, "Write error"));
        } else {
            EXPECT_TRUE(killedBy(r, SIGPIPE));
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(r.out.size(), readBytes);
    }
}

// Returns an empty text on success, otherwise the system's description of the error.
std::string writeFileWithAcl(const std::string& path, const Bytes& contents, const Bytes& acl) {
    writeFile(path, contents);
    // The mode is set before the list, because chmod on a file that has an access list changes the
    // mask in it.
    if (::chmod(path.c_str(), 0640) != 0) return std::strerror(errno);
    // The second attribute is tried only after the first succeeded, so errno belongs to the call
    // that failed. The 4 leaves out the closing zero, and attributeOf reads back just "kept".
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::setxattr(path.c_str(), "user.origin", "kept", 4, 0) != 0) {
        return std::strerror(errno);
    }
    return {};
}

}  // namespace e2e
