// Text that a read drops: a line cut at 255 characters (a file with LF line
// ends reads as one long line) and what stands behind the Ctrl-Z that ended
// the input. A file sorted onto itself, by name or given as standard input,
// keeps every byte and the run says why; a distinct output gets the cut
// text as always, and only Ctrl-Z codes behind the mark drop nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_checks.h"
#include "process_runner.h"

namespace {

using e2e::Bytes;
using e2e::Karvelin;
using e2e::Mirodane;
using e2e::Program;

// The numbers 1 to 200, one a line, with LF line ends.
Bytes numberLines() {
    Bytes text;
    for (int i = 1; i <= 200; ++i) text += std::to_string(i) + "\n";
    return text;
}

// What the paragraph sorter keeps of a line: no trailing blanks.
Bytes withoutTrailingBlanks(Bytes line) {
    while (!line.empty() && (line.back() == ' ' || (line.back() >= '\t' && line.back() <= '\f'))) line.pop_back();
    return line;
}

const Bytes LongLine = "b\r" + Bytes(300, 'x') + "\ra\r";
const Bytes LineFeedBehindTheCut = Bytes(300, 'x') + "\ny\r\nw\r\n";
const Bytes TextAfterMark = "b\r\na\r\n\x1A" "junk";
// The text behind the mark lies beyond the first input block.
const Bytes FarTextAfterMark = "b\r\na\r\n" + Bytes(20000, '\x1A') + "junk";

struct DroppedCase {
    const char* name;
    Bytes contents;
    const char* message;
    Bytes mirodaneOutput;  // what a distinct output gets
    Bytes karvelinOutput;
};

const std::vector<DroppedCase>& droppedCases() {
    static const Bytes lf = numberLines();
    static const std::vector<DroppedCase> cases = {
        {"LF line ends", lf, "LF line ends, file not changed", lf.substr(0, 255) + "\r\n",
         withoutTrailingBlanks(lf.substr(0, 255)) + "\r\n"},
        {"an LF in the dropped part of a long line", LineFeedBehindTheCut, "LF line ends, file not changed",
         "w\r\n" + Bytes(255, 'x') + "\r\n", Bytes(255, 'x') + "\r\nw\r\n"},
        {"an LF and text after Ctrl-Z", lf + "\x1A" "junk", "LF line ends, file not changed",
         lf.substr(0, 255) + "\r\n", withoutTrailingBlanks(lf.substr(0, 255)) + "\r\n"},
        {"CR line ends, a line over 255", LongLine, "Line over 255 characters, file not changed",
         "a\r\nb\r\n" + Bytes(255, 'x') + "\r\n", "b\r\n" + Bytes(255, 'x') + "\r\na\r\n"},
        {"a long line and text after Ctrl-Z", LongLine + "\x1A" "junk", "Line over 255 characters, file not changed",
         "a\r\nb\r\n" + Bytes(255, 'x') + "\r\n", "b\r\n" + Bytes(255, 'x') + "\r\na\r\n"},
        {"text after Ctrl-Z", TextAfterMark, "Text after Ctrl-Z, file not changed", "a\r\nb\r\n", "b\r\na\r\n"},
        {"text after Ctrl-Z beyond the first block", FarTextAfterMark, "Text after Ctrl-Z, file not changed",
         "a\r\nb\r\n", "b\r\na\r\n"},
    };
    return cases;
}

class DroppedTextTest : public e2e::ProgramTest {};

TEST_F(DroppedTextTest, FileSortedOntoItselfIsNotChanged) {
    for (const Program* p : e2e::BothPrograms) {
        SCOPED_TRACE(p->name);
        std::vector<e2e::FailingContents> cases;
        for (const DroppedCase& c : droppedCases()) cases.push_back({c.name, c.contents, c.message});
        expectFailedRunsLeaveOwnOutput(*p, cases);
    }
}

TEST_F(DroppedTextTest, DistinctOutputGetsTheCutText) {
    for (const Program* p : e2e::BothPrograms) {
        for (const DroppedCase& c : droppedCases()) {
            SCOPED_TRACE(e2e::traceName(*p, c.name));
            e2e::writeFile(path("in.txt"), c.contents);
            e2e::expectSorted(run(*p, {"<in.txt", ">out.txt"}), "");
            EXPECT_EQ(e2e::readFile(path("out.txt")), p == &Mirodane ? c.mirodaneOutput : c.karvelinOutput);
            EXPECT_EQ(e2e::readFile(path("in.txt")), c.contents);
        }
    }
}

// Ctrl-Z codes behind the mark are no text: the file is sorted as usual.
TEST_F(DroppedTextTest, OnlyCtrlZBehindTheMarkIsSortedOntoItself) {
    const std::vector<e2e::OwnOutputRun> runs = {
        {"by name", {"<f.txt", ">f.txt"}, false},
        {"through standard input", {">f.txt"}, true},
    };
    for (const Bytes& marks : {Bytes("\x1A\x1A"), Bytes(20000, '\x1A')}) {
        SCOPED_TRACE(std::to_string(marks.size()) + " Ctrl-Z codes");
        const Bytes contents = "b\r\na\r\n" + marks;
        {
            SCOPED_TRACE("mirodane");
            expectOwnOutputSorted(Mirodane, runs, contents, "a\r\nb\r\n");
        }
        SCOPED_TRACE("karvelin");
        expectOwnOutputSorted(Karvelin, runs, contents, "b\r\na\r\n");
    }
}

}  // namespace
