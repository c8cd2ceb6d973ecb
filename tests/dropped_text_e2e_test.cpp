// Text that a read drops or misreads: a line cut at 255 characters, any LF
// that does not end a line behind its CR (a file with Unix line ends reads
// as one long line), and what stands behind the Ctrl-Z that ended the
// input. A file sorted onto itself, by name or given as standard input,
// keeps every byte and the run says why; a distinct output gets the cut
// text as always and the run tells what was lost; only Ctrl-Z codes behind
// the mark drop nothing.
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
    while (!line.empty() && (line.back() == ' ' || (line.back() >= '\t' && line.back() <= '\f')))
        line.pop_back();
    return line;
}

const Bytes LongLine = "b\r" + Bytes(300, 'x') + "\ra\r";
const Bytes LineFeedBehindTheCut = Bytes(300, 'x') + "\ny\r\nw\r\n";
const Bytes TextAfterMark = "b\r\na\r\n\032junk";
// The text behind the mark lies beyond the first input block.
const Bytes FarTextAfterMark = "b\r\na\r\n" + Bytes(20000, '\x1A') + "junk";

struct DroppedCase {
    const char* name;
    Bytes contents;
    const char* message;   // onto itself
    const char* notice;    // to a distinct output
    Bytes mirodaneOutput;  // what a distinct output gets
    Bytes karvelinOutput;
};

constexpr const char* LineFeedMessage = "LF line ends, file not changed";
constexpr const char* LineFeedNotice = "LF line ends, convert to CR LF";
constexpr const char* LongLineMessage = "Line over 255 characters, file not changed";
constexpr const char* LongLineNotice = "Line over 255 characters, cut";
constexpr const char* MarkMessage = "Text after Ctrl-Z, file not changed";
constexpr const char* MarkNotice = "Text after Ctrl-Z, not read";

const std::vector<DroppedCase>& droppedCases() {
    static const Bytes lf = numberLines();
    static const std::vector<DroppedCase> cases = {
        {"LF line ends", lf, LineFeedMessage, LineFeedNotice, lf.substr(0, 255) + "\r\n",
         withoutTrailingBlanks(lf.substr(0, 255)) + "\r\n"},
        {"a short LF text that nothing cuts", "b\na\n", LineFeedMessage, LineFeedNotice,
         "b\na\n\r\n", "b\na\r\n"},
        {"one LF inside a CR LF text", "b\r\na\nc\r\n", LineFeedMessage, LineFeedNotice,
         "a\nc\r\nb\r\n", "b\r\na\nc\r\n"},
        {"an LF in the dropped part of a long line", LineFeedBehindTheCut, LineFeedMessage,
         LineFeedNotice, "w\r\n" + Bytes(255, 'x') + "\r\n", Bytes(255, 'x') + "\r\nw\r\n"},
        {"an LF and text after Ctrl-Z", lf + "\032junk", LineFeedMessage, LineFeedNotice,
         lf.substr(0, 255) + "\r\n", withoutTrailingBlanks(lf.substr(0, 255)) + "\r\n"},
        {"CR line ends, a line over 255", LongLine, LongLineMessage, LongLineNotice,
         "a\r\nb\r\n" + Bytes(255, 'x') + "\r\n", "b\r\n" + Bytes(255, 'x') + "\r\na\r\n"},
        {"a long line and text after Ctrl-Z", LongLine + "\032junk", LongLineMessage,
         LongLineNotice, "a\r\nb\r\n" + Bytes(255, 'x') + "\r\n",
         "b\r\n" + Bytes(255, 'x') + "\r\na\r\n"},
        {"text after Ctrl-Z", TextAfterMark, MarkMessage, MarkNotice, "a\r\nb\r\n", "b\r\na\r\n"},
        {"text after Ctrl-Z beyond the first block", FarTextAfterMark, MarkMessage, MarkNotice,
         "a\r\nb\r\n", "b\r\na\r\n"},
    };
    return cases;
}

class DroppedTextTest : public e2e::ProgramTest {};

TEST_F(DroppedTextTest, FileSortedOntoItselfIsNotChanged) {
    for (const Program* p : e2e::BothPrograms) {
        SCOPED_TRACE(p->name);
        std::vector<e2e::FailingContents> cases;
        for (const DroppedCase& c : droppedCases())
            cases.push_back({c.name, c.contents, c.message});
        expectFailedRunsLeaveOwnOutput(*p, cases);
    }
}

// The text goes out as the reader gives it, and the run tells the loss.
TEST_F(DroppedTextTest, DistinctOutputGetsTheCutTextAndTheRunTellsIt) {
    for (const Program* p : e2e::BothPrograms) {
        for (const DroppedCase& c : droppedCases()) {
            SCOPED_TRACE(e2e::traceName(*p, c.name));
            const Bytes& output = p == &Mirodane ? c.mirodaneOutput : c.karvelinOutput;
            e2e::writeFile(path("in.txt"), c.contents);
            e2e::expectSortedTelling(run(*p, {"<in.txt", ">out.txt"}), "", *p, c.notice);
            EXPECT_EQ(e2e::readFile(path("out.txt")), output);
            EXPECT_EQ(e2e::readFile(path("in.txt")), c.contents);
            // The same on standard output, from a regular standard input.
            e2e::expectSortedTelling(run(*p, {}, e2e::inputFile(path("in.txt"))), output, *p,
                                     c.notice);
        }
    }
}

// A pipe is never read behind its Ctrl-Z, so nothing is told of what stands
// there; the other losses are told as from a file. A run that reports
// another message reports that one instead.
TEST_F(DroppedTextTest, PipesAndOtherMessages) {
    for (const Program* p : e2e::BothPrograms) {
        SCOPED_TRACE(p->name);
        const Bytes sorted = p == &Mirodane ? "a\r\nb\r\n" : "b\r\na\r\n";
        e2e::expectSorted(run(*p, {}, e2e::inputBytesThroughPipe(TextAfterMark)), sorted);
        e2e::expectSortedTelling(run(*p, {}, e2e::inputBytesThroughPipe("b\na\n")),
                                 p == &Mirodane ? "b\na\n\r\n" : "b\na\r\n", *p, LineFeedNotice);
        Bytes tooMany;
        for (int i = 0; i <= 5000; ++i) tooMany += std::to_string(i) + "\n\r\n\r\n";
        e2e::expectMessage(run(*p, {}, e2e::inputBytes(tooMany)), *p,
                           p == &Mirodane ? "Too many lines" : "Too many paragraphs");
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
