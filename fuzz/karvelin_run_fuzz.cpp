// Whole runs of the paragraph sorter on arbitrary input under arbitrary
// options. A run that is not refused for its options must end as the input
// asks ("Too many paragraphs" when a 5001st paragraph begins, "Out of
// memory" when the lines do not fit the arena, else success), and a
// successful one must write exactly the input paragraphs, their lines
// without trailing blanks, each paragraph once, stably sorted by the key,
// with exactly one empty line between two paragraphs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "item_arena.h"
#include "paragraph_options.h"
#include "paragraph_order.h"
#include "paragraph_program.h"
#include "paragraph_store.h"
#include "run_harness.h"
#include "sort_key.h"
#include "string_ops.h"
#include "text_model.h"

namespace {

using Paragraph = std::vector<std::string>;

// A stored paragraph line takes a 4-byte link, its length byte and its
// characters.
constexpr std::size_t LineRecordOverhead = 4 + 1;

struct Reading {
    std::vector<Paragraph> paragraphs;
    std::int16_t status = textlib::StatusOk;  // what the reader must end with
};

// Paragraphs are runs of lines that are not blank once their trailing blanks
// are gone; blank lines only separate them.
Reading readModel(const std::vector<std::string>& lines) {
    Reading r;
    std::size_t used = 0;
    bool inParagraph = false;
    for (const std::string& raw : lines) {
        std::string line = fuzz::trimTrailingBlanks(raw);
        if (line.empty()) {
            inParagraph = false;
            continue;
        }
        if (!inParagraph) {
            if (r.paragraphs.size() == fuzz::MaxItems && r.status == textlib::StatusOk)
                r.status = textlib::StatusTooMany;
            r.paragraphs.emplace_back();
            inParagraph = true;
        }
        used += LineRecordOverhead + line.size();
        if (used > textlib::ArenaSize && r.status == textlib::StatusOk)
            r.status = textlib::StatusOutOfMemory;
        r.paragraphs.back().push_back(line);
    }
    return r;
}

struct ParagraphOrder {
    long firstLine;
    long lineCount;
    fuzz::KeyOrder columns;
};

// The sign of the order of two key texts, without the direction.
using KeyTextComparison = int (*)(const std::string& a, const std::string& b,
                                  const fuzz::KeyOrder& order);

// The library's own comparison of two keys, as the key's options choose it.
int compareByLibrary(const std::string& a, const std::string& b, const fuzz::KeyOrder& order) {
    const textlib::KeyComparison compare = order.lexical      ? textlib::compareLexical
                                           : order.ignoreCase ? textlib::compareIgnoreCase
                                                              : textlib::compareExact;
    auto view = [](const std::string& s) {
        return textlib::TextView(reinterpret_cast<const std::uint8_t*>(s.data()),
                                 static_cast<std::uint8_t>(s.size()));
    };
    return compare(view(a), view(b));
}

// Key lines are compared pair by pair; when one paragraph runs out of key
// lines first, all compared keys being equal, it orders first.
int compareParagraphs(const Paragraph& a, const Paragraph& b, const ParagraphOrder& order,
                      KeyTextComparison compareKeys = fuzz::compareKeyTexts) {
    const fuzz::KeyOrder& columns = order.columns;
    std::size_t start = order.firstLine <= 1 ? 0 : static_cast<std::size_t>(order.firstLine - 1);
    for (long j = 0; j < order.lineCount; ++j) {
        std::size_t at = start + static_cast<std::size_t>(j);
        bool hasA = at < a.size();
        bool hasB = at < b.size();
        if (!hasA || !hasB) {
            if (hasA == hasB) return 0;
            return (hasA ? 1 : -1) * columns.direction;
        }
        int c = compareKeys(fuzz::keyOf(a[at], columns), fuzz::keyOf(b[at], columns), columns);
        if (c != 0) return c * columns.direction;
    }
    return 0;
}

// The paragraphs of an output, which must hold exactly one empty line
// between two paragraphs and none before the first or after the last.
bool cutOutputParagraphs(const std::vector<std::string>& lines,
                         std::vector<Paragraph>& paragraphs) {
    paragraphs.clear();
    Paragraph current;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            current.push_back(line);
            continue;
        }
        if (current.empty()) return false;
        paragraphs.push_back(current);
        current.clear();
    }
    if (!lines.empty()) {
        if (current.empty()) return false;
        paragraphs.push_back(current);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareRuns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::RunRequest request = fuzz::splitRunInput(data, size);
    const fuzz::RunOutcome run = fuzz::runInProcess(karvelin::Program, request);
    fuzz::checkReportRouting(run);
    if (run.status == textlib::StatusUsage) return 0;

    const Reading input = readModel(fuzz::cutInputLines(request.text));
    const std::int16_t status = input.status == textlib::StatusOk
                                    ? fuzz::noticeOf(fuzz::lossOf(request.text))
                                    : input.status;
    if (run.status != status) {
        fuzz::propertyFailed("run status " + std::to_string(run.status) + ", expected " +
                             std::to_string(status));
    }
    if (run.status != textlib::StatusOk && !fuzz::isNotice(run.status)) return 0;

    std::vector<std::string> lines;
    if (!fuzz::cutOutputLines(run.output, lines))
        fuzz::propertyFailed("an output line does not end in CR LF");
    std::vector<Paragraph> output;
    if (!cutOutputParagraphs(lines, output)) {
        fuzz::propertyFailed("paragraphs are not separated by exactly one empty line");
    }
    const karvelin::KeySpec& key = karvelin::Key;
    const ParagraphOrder order{.firstLine = key.firstLine,
                               .lineCount = key.lineCount,
                               .columns = {.firstColumn = key.firstColumn,
                                           .columnCount = key.columnCount,
                                           .direction = key.direction,
                                           .ignoreCase = key.ignoreCase,
                                           .lexical = key.lexical}};
    auto compare = [&order](const Paragraph& a, const Paragraph& b) {
        return compareParagraphs(a, b, order);
    };
    std::string why;
    if (!fuzz::isStableSortOf(input.paragraphs, output, compare, why)) fuzz::propertyFailed(why);

    // The same order as a plain stable sort by the library's comparisons.
    std::vector<Paragraph> expected = input.paragraphs;
    std::stable_sort(expected.begin(), expected.end(),
                     [&order](const Paragraph& a, const Paragraph& b) {
                         return compareParagraphs(a, b, order, compareByLibrary) < 0;
                     });
    if (expected != output)
        fuzz::propertyFailed("the output differs from a stable sort by the comparisons");
    return 0;
}
