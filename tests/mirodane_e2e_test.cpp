// Whole runs of the line sorter, compared byte for byte: the sorted output
// and the one console message of a failed run. What both sorters do alike,
// the help text and where it goes included, is in frame_e2e_test.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::Bytes;
using e2e::exitedWith;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::RunResult;

// The lines, each ended by CR LF, as the sorter writes them.
Bytes crlfLines(const std::vector<std::string>& lines) {
    // An empty list gives no bytes at all, while a list holding one empty string gives a bare CR
    // LF: an empty output and an empty line stay distinct.
    Bytes out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// Count distinct lines of Width characters ("line 1NNNNN" and dots), in
// descending order.
std::vector<std::string> numberedLines(int count, std::size_t width = 12) {
    std::vector<std::string> lines;
    // Counting down makes the input the exact reverse of the sorted text, so output left in input
    // order cannot pass.
    for (int i = count; i >= 1; --i) {
        // Starting from 100000 keeps each number six digits long for the counts used here, so byte
        // order is also numeric order.
        std::string line = "line " + std::to_string(100000 + i);
        // The text is 11 characters before the dots, so the default width of 12 adds one dot. A
        // width below 11 would cut digits off and make lines repeat.
        line.resize(width, '.');
        lines.push_back(line);
    }
    return lines;
}

// Whole-line order by unsigned character codes, as std::string compares, which is what the sorter
// does without options. That std::sort is not stable does not matter, since equal lines look the
// same.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class MirodaneTest : public e2e::OneProgramTest {
protected:
    MirodaneTest() : OneProgramTest(e2e::Mirodane) {}
};

TEST_F(MirodaneTest, WithoutArgumentsSortsStandardInputToStandardOutput) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    // The last case gives its length, 3 + 4 + 3 = 10 bytes, because a plain literal would end at
    // the NUL. Compared as signed codes, E9 would be negative and come first instead of last.
    const std::vector<Case> cases = {
        {"two lines, the last without line end", "b\r\na", "a\r\nb\r\n"},
        {"empty input", "", ""},
        {"one line", "only", "only\r\n"},
        {"upper case before lower case", "b\r\na\r\nB\r\n", "B\r\na\r\nb\r\n"},
        {"empty lines first", "b\r\n\r\na\r\n\r\n", "\r\n\r\na\r\nb\r\n"},
        {"codes compared unsigned, NUL included", Bytes("\xe9\r\n\0x\r\n~\r\n", 10),
         Bytes("\0x\r\n~\r\n\xe9\r\n", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSorted(sort({}, inputBytes(c.input)), c.expected);
    }
}

TEST_F(MirodaneTest, EmptyInputTruncatesTheNamedOutputToEmpty) {
    // The old contents are there so that a run that never touches the file fails the check below.
    e2e::writeFile(path("out.txt"), "old contents\r\n");
    expectSorted(sort({">out.txt"}, inputBytes("")), "");
    EXPECT_EQ(e2e::readFile(path("out.txt")), "");
}

TEST_F(MirodaneTest, OptionsChooseKeyDirectionAndOrder) {
    struct Case {
        std::vector<std::string> args;
        Bytes input;
        Bytes expected;
    };
    // Each letter in both cases, lower case first. Under /I the two are equal, so the input order
    // b, B and a, A must survive, with /D as well.
    const Bytes cases4 = crlfLines({"b", "B", "a", "A"});
    // One line per kind of character. By code, _ (5F) lies between A (41) and b (62). Under /I it
    // comes after b, which shows that letters compare as upper case (B is 42), and under /L it
    // comes before the digits.
    const Bytes classes = crlfLines({"b", "1", "_", "A", "\x01x"});
    // Column 2 ties in the last two lines and column 3 differs in all three. So /K2 puts b1a
    // before a1z by what follows the tie, while /K2,2 ends the key there and keeps them in input
    // order.
    const Bytes columns = crlfLines({"c0q", "a1z", "b1a"});
    // Omitted parts of a key keep what they had: /K,1 starts at column 1, and /K,+1 after /K2
    // still starts at column 2. /K5,4 is an empty key, which leaves the input order. A line that
    // ends before the key starts has an empty key too: it goes first, or last with /D.
    const std::vector<Case> cases = {
        {{}, cases4, crlfLines({"A", "B", "a", "b"})},
        {{"/I"}, cases4, crlfLines({"a", "A", "b", "B"})},
        {{"/D"}, cases4, crlfLines({"b", "a", "B", "A"})},
        {{"/DI"}, cases4, crlfLines({"b", "B", "a", "A"})},
        {{"/D/I"}, cases4, crlfLines({"b", "B", "a", "A"})},
        {{"/d", "/i"}, cases4, crlfLines({"b", "B", "a", "A"})},
        {{}, classes, crlfLines({"\x01x", "1", "A", "_", "b"})},
        {{"/I"}, classes, crlfLines({"\x01x", "1", "A", "b", "_"})},
        {{"/L"}, classes, crlfLines({"\x01x", "_", "1", "A", "b"})},
        {{"/LD"}, classes, crlfLines({"b", "A", "1", "_", "\x01x"})},
        {{"/K2"}, columns, crlfLines({"c0q", "b1a", "a1z"})},
        {{"/K2,2"}, columns, crlfLines({"c0q", "a1z", "b1a"})},
        {{"/K2,+1"}, columns, crlfLines({"c0q", "a1z", "b1a"})},
        {{"/K3"}, columns, crlfLines({"b1a", "c0q", "a1z"})},
        {{"/k3d"}, columns, crlfLines({"a1z", "c0q", "b1a"})},
        {{"/K,1"}, crlfLines({"b2", "a9", "b1"}), crlfLines({"a9", "b2", "b1"})},
        {{"/K5,4"}, columns, columns},
        {{"/K1,255"}, crlfLines({"b", "a"}), crlfLines({"b", "a"})},
        {{"/K2", "/K,+1"}, columns, crlfLines({"c0q", "a1z", "b1a"})},
        // Equal keys keep their input order, in descending order too.
        {{"/K1,1"}, crlfLines({"b1", "a1", "b2"}), crlfLines({"a1", "b1", "b2"})},
        {{"/K1,1", "/D"}, crlfLines({"b1", "a1", "b2"}), crlfLines({"b1", "b2", "a1"})},
        {{"/K3"}, crlfLines({"zz", "xxb", "y", "xxa"}), crlfLines({"zz", "y", "xxa", "xxb"})},
        {{"/K3/D"}, crlfLines({"zz", "xxb", "y", "xxa"}), crlfLines({"xxb", "xxa", "zz", "y"})},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the options and the input identify a failing one.
        SCOPED_TRACE(::testing::PrintToString(c.args) + " on " + ::testing::PrintToString(c.input));
        expectSorted(sort(c.args, inputBytes(c.input)), c.expected);
    }
}

TEST_F(MirodaneTest, ReadsLinesByTheLineContract) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
        std::string notice = "";  // what the run tells of the read
    };
    const std::string c300(300, 'c');
    const std::string c255(255, 'c');
    std::string lfOnly;
    for (int i = 0; i < 40; ++i) lfOnly += "line " + std::to_string(10 + i) + "\n";
    // A CR ends a line with or without an LF after it; an LF without a CR before it is text. So
    // "b\na\r\na\n\rb" is the three lines "b\na", "a\n" and "b". Ctrl-Z before the letter a is
    // written in octal, because \x1A would take the a as a further hex digit.
    const std::vector<Case> cases = {
        {"CR LF line ends", "b\r\na\r\n", "a\r\nb\r\n"},
        {"CR line ends", "b\ra\r", "a\r\nb\r\n"},
        {"LF-only input is one line of its first 255 characters", lfOnly,
         lfOnly.substr(0, 255) + "\r\n", "LF line ends, convert to CR LF"},
        {"LF inside a line", "b\na\r\na\n\rb", "a\n\r\nb\r\nb\na\r\n",
         "LF line ends, convert to CR LF"},
        {"CR then CR LF gives an empty line", "a\r\r\nb", "\r\na\r\nb\r\n"},
        {"Ctrl-Z ends the input mid-line", "b\r\nzz\x1Ayy\r\na\r\n", "b\r\nzz\r\n",
         "Text after Ctrl-Z, not read"},
        {"Ctrl-Z after a line end", "x\r\n\x1Ay\r\n", "x\r\n", "Text after Ctrl-Z, not read"},
        {"Ctrl-Z first", "\032a\r\n", "", "Text after Ctrl-Z, not read"},
        {"a line of 300 characters is written as 255", c300 + "\r\nb\r\n", "b\r\n" + c255 + "\r\n",
         "Line over 255 characters, cut"},
        {"a line of exactly 255 characters", "d\r\n" + c255 + "\r\n", c255 + "\r\nd\r\n"},
        {"a last line of 300 characters without line end", "d\r\n" + c300, c255 + "\r\nd\r\n",
         "Line over 255 characters, cut"},
        {"TAB and trailing spaces are kept", "b \t \r\na  \r\n", "a  \r\nb \t \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::expectSortedTelling(sort({}, inputBytes(c.input)), c.expected, e2e::Mirodane,
                                 c.notice);
    }
}

// The input is read in blocks of 16384 bytes; a line end, a long line or a
// Ctrl-Z that straddles two blocks reads as it does anywhere else.
TEST_F(MirodaneTest, ReadsLinesAcrossInputBlocks) {
    constexpr std::size_t Block = 16384;
    struct Case {
        const char* name;
        // With 64 the probe starts at offset 16320: 63 letters fill 16320 to 16382, the CR is the
        // block's last byte at 16383 and the LF is the first byte of the next block.
        std::size_t startsBefore;  // the probe begins this many bytes before the block end
        Bytes probe;
        std::vector<std::string> probeLines;
        std::string notice = "";  // what the run tells of the read
    };
    const std::string m300(300, 'm');
    // Of the 300 letters, 260 lie in the first block when the probe starts 260 before its end, so
    // the 255th is there too. Starting 100 before, the 255th is the 155th byte of the second
    // block. In the Ctrl-Z cases exactly 64 bytes come first.
    const std::vector<Case> cases = {
        {"CR ends a block, its LF begins the next",
         64,
         std::string(63, 'm') + "\r\nzz\r\n",
         {std::string(63, 'm'), "zz"}},
        {"a long line cut inside the first block",
         260,
         m300 + "\r\nzz\r\n",
         {std::string(255, 'm'), "zz"},
         "Line over 255 characters, cut"},
        {"a long line cut inside the second block",
         100,
         m300 + "\r\nzz\r\n",
         {std::string(255, 'm'), "zz"},
         "Line over 255 characters, cut"},
        {"Ctrl-Z begins a block, mid-line",
         64,
         std::string(64, 'm') + "\x1Azz\r\n",
         {std::string(64, 'm')},
         "Text after Ctrl-Z, not read"},
        {"Ctrl-Z begins a block, after a line end",
         64,
         std::string(62, 'm') + "\r\n\x1Azz\r\n",
         {std::string(62, 'm')},
         "Text after Ctrl-Z, not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t fillerEnd = Block - c.startsBefore;
        std::vector<std::string> lines;
        Bytes input;
        // A filler line takes 102 bytes with its CR LF. The 2 more in the condition keep room for
        // the line end of the last filler, so that the subtraction after the loop cannot go below
        // zero.
        while (input.size() + 102 + 2 <= fillerEnd) {
            lines.push_back("f" + std::to_string(1000 + lines.size()) + std::string(95, '-'));
            input += lines.back() + "\r\n";
        }
        // This line takes up the remainder. For a filler end of 16320, 159 lines make 16218 bytes,
        // and 100 letters with CR LF fill the last 102.
        lines.push_back(std::string(fillerEnd - input.size() - 2, 'e'));
        input += lines.back() + "\r\n";
        ASSERT_EQ(input.size(), fillerEnd);
        input += c.probe;
        // The probe's lines are sorted in with the fillers, so a filler damaged at the block
        // boundary shows as well.
        lines.insert(lines.end(), c.probeLines.begin(), c.probeLines.end());
        e2e::expectSortedTelling(sort({}, inputBytes(input)), crlfLines(sorted(lines)),
                                 e2e::Mirodane, c.notice);
    }
}

TEST_F(MirodaneTest, HoldsAtMost5000Lines) {
    const std::vector<std::string> full = numberedLines(5000);
    const Bytes fullInput = crlfLines(full);
    expectSorted(sort({}, inputBytes(fullInput)), crlfLines(sorted(full)));
    // Ctrl-Z right after the 5000th line starts no further line, so the run still succeeds.
    e2e::expectSortedTelling(sort({}, inputBytes(fullInput + "\032more\r\n")),
                             crlfLines(sorted(full)), e2e::Mirodane, "Text after Ctrl-Z, not read");

    expectMessage(sort({}, inputBytes(fullInput + "one more\r\n")), "Too many lines");
    // An empty line counts towards the limit like any other.
    expectMessage(sort({}, inputBytes(fullInput + "\r\n")), "Too many lines");

    // The output was created before the lines were read, and stays empty.
    e2e::writeFile(path("out.txt"), "old\r\n");
    expectMessage(sort({">out.txt"}, inputBytes(crlfLines(numberedLines(5001)))), "Too many lines");
    EXPECT_EQ(e2e::readFile(path("out.txt")), "");
}

// Each stored line takes exactly its length plus one byte of the 655360-byte
// item memory: 2570 lines of 254 characters and one of 9 fill it to the
// last byte.
TEST_F(MirodaneTest, InputBeyondTheItemMemoryIsOutOfMemory) {
    // 2570 * 255 + 10 = 655360. The 2571 lines stay well below the limit of 5000, so memory is
    // what runs out first.
    std::vector<std::string> fitting = numberedLines(2570, 254);
    fitting.push_back("999999999");
    expectSorted(sort({}, inputBytes(crlfLines(fitting))), crlfLines(sorted(fitting)));

    // Even an empty line needs its one byte, and none is left.
    expectMessage(sort({}, inputBytes(crlfLines(fitting) + "\r\n")), "Out of memory");
    // At 256 bytes each, 2560 lines fill the memory, so the 2561st of these 3000 fails.
    expectMessage(sort({}, inputBytes(crlfLines(numberedLines(3000, 255)))), "Out of memory");
}

TEST_F(MirodaneTest, FullDeviceIsWriteError) {
    const Bytes input = crlfLines({"b", "a"});
    // Writes to /dev/full fail with "no space left". The two runs reach it as standard output and
    // as a named output.
    expectMessage(sort({}, inputBytes(input), e2e::outputTo("/dev/full")), "Write error");
    expectMessage(sort({">/dev/full"}, inputBytes(input)), "Write error");
}

}  // namespace
