#include "paragraph_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace karvelin {

using namespace textlib;

ItemTable ParagraphTable;

namespace {

constexpr std::uint32_t LinkSize = 4;

// A line left in place is known by its number among them, with InPlace set;
// an arena offset never has that bit. It is kept as where it stands in the
// view and its length, offset << 8 | length, and its link. A line that
// stands beyond what the 24 bits of offset reach is copied. The arena's room
// holds at most MostPlacedLines of them, each with at least one character,
// so its count bounds the table.
constexpr std::uint32_t InPlace = 0x80000000;
constexpr std::size_t MostPlacedOffset = std::size_t(1) << 24;
constexpr std::uint32_t MostPlacedLines = ArenaSize / (LinkSize + 2);
struct PlacedLine {
    std::uint32_t at;
    ParagraphLine next;
};
PlacedLine PlacedLines[MostPlacedLines];
std::uint32_t PlacedCount = 0;
const std::uint8_t* PlacedView = nullptr;

PlacedLine& placed(ParagraphLine line) { return PlacedLines[line & ~InPlace]; }

}  // namespace

ParagraphLine placeLine(TextView text, const std::uint8_t* view) {
    const auto offset = static_cast<std::size_t>(text.chars - view);
    if (offset >= MostPlacedOffset) return storeLine(text);
    if (!countItem(LinkSize + 1 + text.length)) return NoLine;
    PlacedView = view;
    PlacedLines[PlacedCount] = {static_cast<std::uint32_t>(offset) << 8 | text.length, NoLine};
    return InPlace | PlacedCount++;
}

ParagraphLine storeLine(TextView text) {
    std::uint8_t* record = allocateItem(LinkSize + 1 + text.length);
    if (!record) return NoLine;
    std::memcpy(record, &NoLine, LinkSize);
    record[LinkSize] = text.length;
    std::memcpy(record + LinkSize + 1, text.chars, text.length);
    return itemOffset(record);
}

void linkBehind(ParagraphLine last, ParagraphLine line) {
    if (last & InPlace) placed(last).next = line;
    else std::memcpy(itemAt(last), &line, LinkSize);
}

ParagraphLine nextLine(ParagraphLine line) {
    if (line & InPlace) return placed(line).next;
    ParagraphLine next;
    std::memcpy(&next, itemAt(line), LinkSize);
    return next;
}

TextView lineText(ParagraphLine line) {
    if (line & InPlace) {
        const std::uint32_t at = placed(line).at;
        return TextView(PlacedView + (at >> 8), at & 0xFF);
    }
    const std::uint8_t* record = itemAt(line);
    return TextView(record + LinkSize + 1, record[LinkSize]);
}

namespace {

// Stores one line read: a blank line ends the paragraph, any other opens
// one or extends it. Last is the current paragraph's last line, NoLine
// outside a paragraph. A line that stands in a view of the input stays there.
// False when the run cannot go on.
bool keepLine(TextView text, const std::uint8_t* view, ParagraphLine& last) {
    // Every blank is a control code or the space, so a line that ends in
    // any other character keeps its length.
    const bool endsInBlank = text.length == 0 || text.chars[text.length - 1] <= ' ';
    const TextView line = endsInBlank ? withoutTrailingBlanks(text) : text;
    if (isEmpty(line)) {
        last = NoLine;
        return true;
    }
    const bool opensParagraph = last == NoLine;
    if (opensParagraph && ParagraphTable.count == MaxItems) {
        setRunStatus(StatusTooMany);
        return false;
    }
    const ParagraphLine stored = view ? placeLine(line, view) : storeLine(line);
    if (stored == NoLine) {
        setRunStatus(StatusOutOfMemory);
        return false;
    }
    if (opensParagraph) ParagraphTable.entries[ParagraphTable.count++] = stored;
    else linkBehind(last, stored);
    last = stored;
    return true;
}

}  // namespace

void readParagraphs() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineBatch batch;
    ParagraphLine last = NoLine;
    ParagraphTable.count = 0;
    PlacedCount = 0;
    while (RunStatus == StatusOk && !atEndOfInput()) {
        readLineBatch(InputStream, batch, LineBatchSize, spare);
        if (statusOnError(StatusReadError)) break;
        const std::uint8_t* view = batch.view;
        for (int i = 0, n = batch.count; i < n; ++i)
            if (!keepLine(batch.lines[i], view, last)) break;
    }
}

void writeParagraphs() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {lineText, nextLine, true};
    writeTableLines(OutputStream, ParagraphTable.entries, ParagraphTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace karvelin
