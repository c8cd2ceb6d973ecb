#include "line_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace mirodane {

using namespace textlib;

ItemTable LineTable;

namespace {

// A line left in place is known by where it stands in the view and by its
// length, InPlace | offset << 8 | length; an arena offset never has that
// bit. A line that stands beyond what the 23 bits of offset reach is copied.
constexpr std::uint32_t InPlace = 0x80000000;
constexpr std::size_t MostPlacedOffset = std::size_t(1) << 23;
const std::uint8_t* PlacedView = nullptr;

// The id of Text, which stands in View; false when it stands beyond the
// offsets' reach.
bool placedId(TextView text, const std::uint8_t* view, std::uint32_t& id) {
    const auto offset = static_cast<std::size_t>(text.chars - view);
    if (offset >= MostPlacedOffset) return false;
    id = InPlace | static_cast<std::uint32_t>(offset) << 8 | text.length;
    return true;
}

}  // namespace

std::uint32_t storeLine(TextView text) {
    std::uint8_t* record = allocateItem(text.length + 1u);
    if (!record) return NoLine;
    record[0] = text.length;
    std::memcpy(record + 1, text.chars, text.length);
    return itemOffset(record);
}

std::uint32_t placeLine(TextView text, const std::uint8_t* view) {
    std::uint32_t id;
    if (!placedId(text, view, id)) return storeLine(text);
    if (!countItem(text.length + 1u)) return NoLine;
    PlacedView = view;
    return id;
}

TextView storedLine(std::uint32_t line) {
    if (line & InPlace) return TextView(PlacedView + ((line & ~InPlace) >> 8), line & 0xFF);
    const std::uint8_t* record = itemAt(line);
    return TextView(record + 1, record[0]);
}

namespace {

// Stores Line as the table's next entry: left in place when it stands in a
// view of the input, else copied. False when the arena is full.
bool keepLine(TextView line, const std::uint8_t* view) {
    std::uint32_t record = view ? placeLine(line, view) : storeLine(line);
    if (record == NoLine) {
        setRunStatus(StatusOutOfMemory);
        return false;
    }
    LineTable.entries[LineTable.count++] = record;
    return true;
}

// The lines of a batch that stands in a view of the input, all left in
// place, their room taken at once: the same room, and the same full arena,
// as line by line. False, with nothing taken, when one of them is out of
// the offsets' reach or they do not all fit.
bool placeBatch(const LineBatch& batch) {
    std::uint32_t* const entries = LineTable.entries + LineTable.count;
    std::uint32_t room = 0;
    for (int i = 0; i < batch.count; ++i) {
        if (!placedId(batch.lines[i], batch.view, entries[i])) return false;
        room += batch.lines[i].length + 1u;
    }
    if (!countItem(room)) return false;
    PlacedView = batch.view;
    LineTable.count = static_cast<std::int16_t>(LineTable.count + batch.count);
    return true;
}

}  // namespace

void readLines() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineBatch batch;
    LineTable.count = 0;
    while (RunStatus == StatusOk && LineTable.count < MaxItems && !atEndOfInput()) {
        readLineBatch(InputStream, batch, MaxItems - LineTable.count, spare);
        if (statusOnError(StatusReadError)) break;
        const std::uint8_t* view = batch.view;
        if (view && placeBatch(batch)) continue;
        for (int i = 0, n = batch.count; i < n; ++i)
            if (!keepLine(batch.lines[i], view)) break;
    }
    if (RunStatus == StatusOk && LineTable.count == MaxItems && !atEndOfInput())
        setRunStatus(StatusTooMany);
}

void writeLines() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {storedLine, [](std::uint32_t) { return NoNextLine; }, false};
    writeTableLines(OutputStream, LineTable.entries, LineTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace mirodane
