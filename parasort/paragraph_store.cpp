#include "paragraph_store.h"

#include <cstring>
#include <limits>

#include "frame.h"
#include "item_arena.h"
#include "text_stream.h"

namespace karvelin {

using namespace textlib;

ItemTable ParagraphTable;

namespace {

// Every line, left in the view or copied into the arena, is known by its
// number in one table: where its text stands from the start of the view or
// of the arena, its length, and whether it ends its paragraph. The lines of
// a paragraph are stored one after another, so a line's successor is the
// next number. A line beyond what 32 bits of offset reach in the view is
// copied. Each line takes LineRoom bytes of the arena's room beside its
// text, wherever the text stands; that bounds the table.
enum : std::uint8_t { InView, InArena };
struct LineRecord {
    std::uint32_t offset;
    std::uint8_t length;
    std::uint8_t base;  // InView or InArena
    bool endsParagraph;
};
constexpr std::uint32_t LineRoom = 5;
constexpr std::uint32_t MostLines = ArenaSize / LineRoom;
constexpr std::size_t MostViewOffset = std::numeric_limits<std::uint32_t>::max();
LineRecord Lines[MostLines];
std::uint32_t LineCount = 0;
const std::uint8_t* Bases[2] = {nullptr, nullptr};

ParagraphLine addLine(std::uint8_t base, std::size_t offset, std::uint8_t length) {
    Lines[LineCount] = {static_cast<std::uint32_t>(offset), length, base, true};
    return LineCount++;
}

}  // namespace

ParagraphLine placeLine(TextView text, const std::uint8_t* view) {
    const auto offset = static_cast<std::size_t>(text.chars - view);
    if (offset > MostViewOffset) return storeLine(text);
    if (!countItem(LineRoom + text.length)) return NoLine;
    Bases[InView] = view;
    return addLine(InView, offset, text.length);
}

ParagraphLine storeLine(TextView text) {
    std::uint8_t* record = allocateItem(LineRoom + text.length);
    if (!record) return NoLine;
    std::memcpy(record, text.chars, text.length);
    return addLine(InArena, itemOffset(record), text.length);
}

void startParagraphs() {
    ParagraphTable.count = 0;
    LineCount = 0;
    Bases[InArena] = itemAt(0);
}

void linkBehind(ParagraphLine last) { Lines[last].endsParagraph = false; }

ParagraphLine nextLine(ParagraphLine line) { return Lines[line].endsParagraph ? NoLine : line + 1; }

TextView lineText(ParagraphLine line) {
    const LineRecord& r = Lines[line];
    return TextView(Bases[r.base] + r.offset, r.length);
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
    else linkBehind(last);
    last = stored;
    return true;
}

}  // namespace

void readParagraphs() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineBatch batch;
    ParagraphLine last = NoLine;
    startParagraphs();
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
