// Whole runs of the paragraph sorter, compared byte for byte: how the input
// falls into paragraphs, the layout of the output, the key options, the
// limits of 5000 paragraphs and of the item memory, and the console
// messages. What both sorters do alike, the help text and where it goes
// included, is in frame_e2e_test.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using namespace std::string_literals;
using e2e::Bytes;
using e2e::exitedWith;
using e2e::expectSorted;
using e2e::inputBytes;
using e2e::RunResult;

using Paragraph = std::vector<std::string>;
using Paragraphs = std::vector<Paragraph>;

// The paragraphs as the sorter writes them: every line ended by CR LF, one
// empty line between two paragraphs, none before the first or after the last.
Bytes written(const Paragraphs& paragraphs) {
    Bytes out;
    for (const Paragraph& p : paragraphs) {
        if (&p != &paragraphs.front()) out += "\r\n";
        for (const std::string& line : p) out += line + "\r\n";
    }
    return out;
}

// The paragraphs as input: lines ended by CR LF, Separator (blank lines)
// between two paragraphs.
Bytes asInput(const Paragraphs& paragraphs, const Bytes& separator) {
    Bytes in;
    for (const Paragraph& p : paragraphs) {
        if (&p != &paragraphs.front()) in += separator;
        for (const std::string& line : p) in += line + "\r\n";
    }
    return in;
}

// Count two-line paragraphs "para 1NNNNN" / "body NNNNN", in descending order.
Paragraphs numberedParagraphs(int count) {
    Paragraphs paragraphs;
    for (int i = count; i >= 1; --i) {
        paragraphs.push_back({"para " + std::to_string(100000 + i), "body " + std::to_string(i)});
    }
    return paragraphs;
}

Paragraphs byFirstLine(Paragraphs paragraphs) {
    std::stable_sort(paragraphs.begin(), paragraphs.end(),
                     [](const Paragraph& a, const Paragraph& b) { return a.front() < b.front(); });
    return paragraphs;
}

class KarvelinTest : public e2e::OneProgramTest {
protected:
    KarvelinTest() : OneProgramTest(e2e::Karvelin) {}
};

TEST_F(KarvelinTest, BlankLinesSeparateParagraphs) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
        std::string notice = "";  // what the run tells of the read
    };
    const std::vector<Case> cases = {
        {"an empty line", "b\r\n\r\na\r\n", "a\r\n\r\nb\r\n"},
        {"lines of spaces, TABs and FFs", "c\r\n   \r\nb\r\n\t\t\r\na\r\n\f\r\nd\r\n \t\f \r\n",
         "a\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n"},
        {"lines of VTs and LFs", "c\r\n\v\r\nb\r\n\n\r\na\r\n\v\n \r\n", "a\r\n\r\nb\r\n\r\nc\r\n",
         "LF line ends, convert to CR LF"},
        {"a NUL-only line is not blank and forms a paragraph", "b\r\n\r\n\0\r\n\r\na\r\n"s,
         "\0\r\n\r\na\r\n\r\nb\r\n"s},
        {"a NUL-only line inside a paragraph keeps it whole", "b\r\n\0\r\na\r\n"s,
         "b\r\n\0\r\na\r\n"s},
        {"blank lines before the first and after the last paragraph",
         "\r\n \r\n\r\nb\r\n\r\na\r\n\t\r\n\r\n", "a\r\n\r\nb\r\n"},
        {"several blank lines in a row", "b\r\n\r\n \r\n\f\r\n\r\na\r\n", "a\r\n\r\nb\r\n"},
        {"only blank lines", "\r\n  \r\n\t\r\n\f\r\n\v\n\r\n", "",
         "LF line ends, convert to CR LF"},
        {"empty input", "", ""},
        {"CR line ends and a last line without line end", "b\ra\r\rc", "b\r\na\r\n\r\nc\r\n"},
        {"Ctrl-Z ends the input", "b\r\n\r\na\x1A\r\n\r\n0\r\n", "a\r\n\r\nb\r\n",
         "Text after Ctrl-Z, not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::expectSortedTelling(sort({}, inputBytes(c.input)), c.expected, e2e::Karvelin,
                                 c.notice);
    }
}

TEST_F(KarvelinTest, LinesLoseTheirTrailingBlanksOnly) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
        std::string notice = "";  // what the run tells of the read
    };
    const std::string x250(250, 'x');
    const std::string y255 = std::string(254, 'y') + "z";
    const std::vector<Case> cases = {
        {"trailing spaces, TABs, FFs, VTs and LFs go, leading blanks stay",
         "  b \t\f\v\n\r\n\r\n\ta  \r\n  \tc\r\n", "\ta\r\n  \tc\r\n\r\n  b\r\n",
         "LF line ends, convert to CR LF"},
        {"an LF inside a line stays", "b\nb\n\r\n\r\na\n \na\r\n", "a\n \na\r\n\r\nb\nb\r\n",
         "LF line ends, convert to CR LF"},
        {"other codes at the end of a line stay", "b\0\r\n\r\na\xa0\r\n\r\n\x85\r\n"s,
         "a\xa0\r\n\r\nb\0\r\n\r\n\x85\r\n"s},
        {"a line is cut to 255 characters before its blanks are removed",
         x250 + std::string(50, ' ') + "!\r\n", x250 + "\r\n", "Line over 255 characters, cut"},
        {"a line of 255 characters ending in a non-blank is kept whole",
         "b\r\n\r\n" + y255 + "\r\n", "b\r\n\r\n" + y255 + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::expectSortedTelling(sort({}, inputBytes(c.input)), c.expected, e2e::Karvelin,
                                 c.notice);
    }
}

TEST_F(KarvelinTest, WritesOneEmptyLineBetweenParagraphsAndNoneAround) {
    struct Case {
        const char* name;
        Paragraphs input;
        Bytes separator;
        Paragraphs expected;
    };
    const std::vector<Case> cases = {
        {"one paragraph of one line", {{"only"}}, "", {{"only"}}},
        {"one paragraph of several lines, kept in input order",
         {{"c", "a", "b"}},
         "",
         {{"c", "a", "b"}}},
        {"paragraphs of several lines stay whole",
         {{"m", "3", "1"}, {"k"}, {"z", "0", "9", "5"}, {"a", "z"}},
         "\r\n\r\n\r\n",
         {{"a", "z"}, {"k"}, {"m", "3", "1"}, {"z", "0", "9", "5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSorted(sort({}, inputBytes(asInput(c.input, c.separator))), written(c.expected));
    }
}

// A text larger than a block is read whole into memory and its lines stay
// there; a paragraph that stands there as written goes out in one piece,
// any other line by line: the same bytes either way, from a file or a pipe.
TEST_F(KarvelinTest, ParagraphsReadWholeComeOutAsFromBlocks) {
    const std::string x300(300, 'x');
    Bytes input;
    Paragraphs expected;
    for (int i = 600; i >= 1; --i) {
        const std::string key = "key " + std::to_string(1000 + i);
        switch (i % 5) {
            case 0:  // as written
                input += key + "\r\nbody\r\n\r\n";
                expected.push_back({key, "body"});
                break;
            case 1:  // trailing blanks, a blank line of them
                input += key + " \t\r\nbody\f \r\n \t \r\n";
                expected.push_back({key, "body"});
                break;
            case 2:  // CR alone and CR CR LF
                input += key + "\rbody\r\r\n";
                expected.push_back({key, "body"});
                break;
            case 3:  // a line cut at 255 characters
                input += key + "\r\n" + x300 + "\r\n\r\n\r\n";
                expected.push_back({key, x300.substr(0, 255)});
                break;
            default:  // one line, an empty line of it alone
                input += key + "\r\n\r\n";
                expected.push_back({key});
        }
    }
    ASSERT_GT(input.size(), 16384u);
    const Bytes output = written(byFirstLine(expected));
    e2e::expectSortedTelling(sort({}, inputBytes(input)), output, e2e::Karvelin,
                             "Line over 255 characters, cut");
    e2e::expectSortedTelling(sort({}, e2e::inputBytesThroughPipe(input)), output, e2e::Karvelin,
                             "Line over 255 characters, cut");
}

TEST_F(KarvelinTest, OptionsChooseKeyDirectionAndOrder) {
    struct Case {
        std::vector<std::string> args;
        Paragraphs input;
        Paragraphs expected;
    };
    const Paragraphs lines = {{"b", "2 y"}, {"a", "3 x"}, {"d"}, {"c", "1 z"}};
    const Paragraphs tied = {{"k", "2"}, {"k", "1"}, {"j", "9"}};
    const Paragraphs columns = {{"zzb"}, {"yya"}, {"xxc"}};
    const Paragraphs secondLine = {{"p1", "abcZ"}, {"p2", "abcA"}, {"p3", "abbZ"}};
    const Paragraphs cases4 = {{"b"}, {"A"}, {"a"}, {"B"}};
    const Paragraphs classes = {{"b"}, {"1"}, {"_"}, {"A"}, {"\x01x"}};
    const Paragraphs equal = {{"k", "1"}, {"j"}, {"k", "2"}};
    const std::vector<Case> cases = {
        {{}, lines, {{"a", "3 x"}, {"b", "2 y"}, {"c", "1 z"}, {"d"}}},
        // A paragraph without the key line goes first.
        {{"/K2"}, lines, {{"d"}, {"c", "1 z"}, {"b", "2 y"}, {"a", "3 x"}}},
        {{"/K2;3"}, lines, {{"d"}, {"a", "3 x"}, {"b", "2 y"}, {"c", "1 z"}}},
        {{}, tied, {{"j", "9"}, {"k", "2"}, {"k", "1"}}},
        {{"/K,+2"}, tied, {{"j", "9"}, {"k", "1"}, {"k", "2"}}},
        {{"/K;3"}, columns, {{"yya"}, {"zzb"}, {"xxc"}}},
        {{"/K2;1,+3"}, secondLine, {{"p3", "abbZ"}, {"p1", "abcZ"}, {"p2", "abcA"}}},
        {{"/k2;1,3"}, secondLine, {{"p3", "abbZ"}, {"p1", "abcZ"}, {"p2", "abcA"}}},
        {{"/D"}, lines, {{"d"}, {"c", "1 z"}, {"b", "2 y"}, {"a", "3 x"}}},
        {{}, cases4, {{"A"}, {"B"}, {"a"}, {"b"}}},
        {{"/I"}, cases4, {{"A"}, {"a"}, {"b"}, {"B"}}},
        {{"/L"}, classes, {{"\x01x"}, {"_"}, {"1"}, {"A"}, {"b"}}},
        // Equal keys keep their input order, in descending order too.
        {{}, equal, {{"j"}, {"k", "1"}, {"k", "2"}}},
        {{"/D"}, equal, {{"k", "1"}, {"k", "2"}, {"j"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " on " + ::testing::PrintToString(c.input));
        expectSorted(sort(c.args, inputBytes(asInput(c.input, "\r\n"))), written(c.expected));
    }
}

TEST_F(KarvelinTest, HoldsAtMost5000Paragraphs) {
    // The 5000th paragraph may go on with further lines and blank lines.
    Paragraphs full = numberedParagraphs(5000);
    full.back().push_back("more of the last");
    const Bytes fullInput = asInput(full, "\r\n") + "and more\r\n \r\n\r\n";
    full.back().push_back("and more");
    expectSorted(sort({}, inputBytes(fullInput)), written(byFirstLine(full)));

    struct Case {
        const char* name;
        Bytes extra;
    };
    const std::vector<Case> cases = {
        {"a 5001st paragraph", "one more\r\nand its second line\r\n"},
        {"a 5001st paragraph of one line without line end", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMessage(sort({}, inputBytes(fullInput + c.extra)), "Too many paragraphs");
    }

    // The output was created before the paragraphs were read, and stays empty.
    e2e::writeFile(path("out.txt"), "old\r\n");
    expectMessage(sort({">out.txt"}, inputBytes(asInput(numberedParagraphs(5001), "\r\n"))),
                  "Too many paragraphs");
    EXPECT_EQ(e2e::readFile(path("out.txt")), "");
}

// Each stored line takes a 4-byte link, a length byte and its characters
// of the 655360-byte item memory; blank lines take nothing. 2520 lines of 255
// characters and one of 155 fill it to the last byte.
TEST_F(KarvelinTest, InputBeyondTheItemMemoryIsOutOfMemory) {
    std::vector<std::string> lines;
    for (int i = 2520; i >= 1; --i) {
        std::string line = "line " + std::to_string(100000 + i);
        line.resize(255, '.');
        lines.push_back(line);
    }
    const std::string last(155, 'L');
    // The trailing blanks of the last line are removed before it is stored.
    const Bytes oneParagraph = asInput({lines}, "") + last + " \t \r\n";
    Paragraph whole = lines;
    whole.push_back(last);
    expectSorted(sort({}, inputBytes(oneParagraph)), written({whole}));
    expectSorted(sort({}, inputBytes(oneParagraph + "\r\n \r\n\t\r\n")), written({whole}));

    Paragraphs separate;
    for (const std::string& line : whole) separate.push_back({line});
    expectSorted(sort({}, inputBytes(asInput(separate, "\r\n  \r\n"))),
                 written(byFirstLine(separate)));

    struct Case {
        const char* name;
        Bytes input;
    };
    const std::vector<Case> cases = {
        {"one byte more", asInput({lines}, "") + last + "L\r\n"},
        {"one line more", oneParagraph + "x\r\n"},
        {"one paragraph more", oneParagraph + "\r\nx\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMessage(sort({}, inputBytes(c.input)), "Out of memory");
    }
}

TEST_F(KarvelinTest, NamedInputAndOutput) {
    e2e::writeFile(path("in.txt"), "b\r\n\r\na\r\n");
    e2e::writeFile(path("out.txt"), std::string(3000, 'o'));
    expectSorted(sort({"<in.txt", ">out.txt"}), "");
    EXPECT_EQ(e2e::readFile(path("out.txt")), "a\r\n\r\nb\r\n");
}

}  // namespace
