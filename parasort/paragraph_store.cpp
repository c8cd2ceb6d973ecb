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
    bool asWritten;  // stands in the view as the input holds it, CR LF behind
};
constexpr std::uint32_t LineRoom = 5;
constexpr std::uint32_t MostLines = ArenaSize / LineRoom;
constexpr std::size_t MostViewOffset = std::numeric_limits<std::uint32_t>::max();
LineRecord Lines[MostLines];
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

// Keeps the lines of a sweep one by one.
void keepSwept(LineSweep& sweep, ParagraphLine& last) {
    SweptLine swept;
    while (sweepLine(sweep, swept))
        if (!keepLine(swept.text, sweep.view, last)) break;
}

// The lines of a sweep over a view of the input, all left in place: the
// same records, room and paragraphs as keepLine gives them one by one, and
// each known as written or not. The sweep, the room and the line count are
// kept in locals and given back once at the end, so that the stores of
// records, which could reach any byte, do not reload them.
void placeSwept(LineSweep& given, ParagraphLine& last) {
    const std::uint8_t* const view = given.view;
    if (static_cast<std::size_t>(given.last - view) > MostViewOffset) return keepSwept(given, last);
    LineSweep sweep = given;
    const std::uint32_t free = freeRoom();
    std::uint32_t left = free;
    std::uint32_t line = LineCount;
    ParagraphLine open = last;
    SweptLine swept;
    while (sweepLine(sweep, swept)) {
        const TextView text = swept.text;
        if (text.length == 0) {
            open = NoLine;
            continue;
        }
        if (open == NoLine && ParagraphTable.count == MaxItems) {
            setRunStatus(StatusTooMany);
            break;
        }
        const std::uint32_t room = LineRoom + text.length;
        if (room > left) {
            setRunStatus(StatusOutOfMemory);
            break;
        }
        left -= room;
        if (open != NoLine) Lines[open].endsParagraph = false;
        else ParagraphTable.entries[ParagraphTable.count++] = line;
        const auto offset = static_cast<std::uint32_t>(text.chars - view);
        Lines[line] = {offset, text.length, InView, true, swept.asWritten};
        open = line++;
    }
    given = sweep;
    countItem(free - left);
    Bases[InView] = view;
    LineCount = line;
    last = open;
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
    ParagraphLine last = NoLine;
    startParagraphs();
    while (RunStatus == StatusOk && !atEndOfInput()) {
        LineSweep sweep = startSweep(InputStream);
        if (sweep.view) placeSwept(sweep, last);
        else keepSwept(sweep, last);
        if (endSweep(InputStream, sweep)) continue;
        readLine(InputStream, spare);
        if (statusOnError(StatusReadError)) break;
        keepLine(withoutTrailingBlanks(spare), nullptr, last);
    }
}

void writeParagraphs() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {lineText, nextLine, true, wholeParagraph};
    writeTableLines(OutputStream, ParagraphTable.entries, ParagraphTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace karvelin
