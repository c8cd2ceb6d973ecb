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
// text, wherever the text stands; that bounds the table, which has room
// beyond for the records of a batch not yet counted.
enum : std::uint8_t { InView, InArena };
struct LineRecord {
    std::uint32_t offset;
    std::uint8_t length;
    std::uint8_t base;  // InView or InArena
    bool endsParagraph;
    bool asWritten;  // stands in the view as the input holds it, CR LF behind
};
constexpr std::uint32_t LineRoom = 5;
constexpr std::uint32_t MostLines = ArenaSize / LineRoom;
constexpr std::size_t MostViewOffset = std::numeric_limits<std::uint32_t>::max();
LineRecord Lines[MostLines + LineBatchSize];
std::uint32_t LineCount = 0;
const std::uint8_t* Bases[2] = {nullptr, nullptr};

ParagraphLine addLine(std::uint8_t base, std::size_t offset, std::uint8_t length) {
    Lines[LineCount] = {static_cast<std::uint32_t>(offset), length, base, true, false};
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

// Stores one line read, seen without its trailing blanks: a blank line ends
// the paragraph, any other opens one or extends it. Last is the current
// paragraph's last line, NoLine outside a paragraph. A line that stands in
// a view of the input stays there. False when the run cannot go on.
bool keepLine(TextView line, const std::uint8_t* view, ParagraphLine& last) {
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

// The lines of a batch that stands in a view of the input, all left in
// place and their room taken at once: the same records, room and paragraphs
// as keepLine gives them one by one, and each line known as written or not.
// False, with nothing changed, where a line would stop the run (the arena
// or the table is full) or stands beyond the offsets' reach; keepLine then
// takes them one by one.
bool placeBatch(const LineBatch& batch, ParagraphLine& last) {
    const std::uint8_t* const view = batch.view;
    if (static_cast<std::size_t>(batch.lines[batch.count - 1].chars - view) > MostViewOffset) return false;
    std::uint32_t line = LineCount;
    ParagraphLine open = last;
    int count = ParagraphTable.count;
    std::uint32_t room = 0;
    bool full = false;
    for (int i = 0; i < batch.count; ++i) {
        const TextView text = batch.lines[i];
        if (text.length == 0) {
            open = NoLine;
            continue;
        }
        if (open == NoLine && count == MaxItems) {
            full = true;
            break;
        }
        if (open != NoLine) Lines[open].endsParagraph = false;
        else ParagraphTable.entries[count++] = line;
        Lines[line] = {static_cast<std::uint32_t>(text.chars - view), text.length, InView, true, batch.asWritten[i]};
        room += LineRoom + text.length;
        open = line++;
    }
    if (full || !countItem(room)) {
        if (last != NoLine) Lines[last].endsParagraph = true;
        return false;
    }
    Bases[InView] = view;
    LineCount = line;
    ParagraphTable.count = static_cast<std::int16_t>(count);
    last = open;
    return true;
}

// The text of a paragraph whose lines all stand in the view as written, one
// after another with their CR LF: the bytes to write for them. None for any
// other paragraph.
ItemText wholeParagraph(ParagraphLine first) {
    std::size_t length = 0;
    for (const LineRecord* r = &Lines[first];; ++r) {
        if (!r->asWritten) return ItemText();
        length += r->length + 2u;
        if (r->endsParagraph) break;
    }
    return {Bases[InView] + Lines[first].offset, length};
}

}  // namespace

void readParagraphs() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineBatch batch;
    ParagraphLine last = NoLine;
    startParagraphs();
    while (RunStatus == StatusOk && !atEndOfInput()) {
        readTrimmedLineBatch(InputStream, batch, LineBatchSize, spare);
        if (statusOnError(StatusReadError)) break;
        const std::uint8_t* view = batch.view;
        if (view && batch.count > 0 && placeBatch(batch, last)) continue;
        for (int i = 0, n = batch.count; i < n; ++i)
            if (!keepLine(batch.lines[i], view, last)) break;
    }
}

void writeParagraphs() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {lineText, nextLine, true, wholeParagraph};
    writeTableLines(OutputStream, ParagraphTable.entries, ParagraphTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace karvelin
