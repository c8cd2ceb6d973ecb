#include "line_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace mirodane {

using namespace textlib;

ItemTable LineTable;

std::uint32_t storeLine(TextView text) {
    std::uint8_t* record = allocateItem(text.length + 1u);
    if (!record) return NoLine;
    record[0] = text.length;
    std::memcpy(record + 1, text.chars, text.length);
    return itemOffset(record);
}

TextView storedLine(std::uint32_t line) {
    const std::uint8_t* record = itemAt(line);
    return TextView(record + 1, record[0]);
}

namespace {

// Stores a line that readBufferedLines hands over, as long as the table has
// room; false when it has none or the arena is full.
bool keepLine(TextView line) {
    if (LineTable.count >= MaxItems) return false;
    ++LineTable.count;
    std::uint32_t record = storeLine(line);
    if (record == NoLine) {
        setRunStatus(StatusOutOfMemory);
        return false;
    }
    LineTable.entries[LineTable.count - 1] = record;
    return true;
}

}  // namespace

void readLines() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineTable.count = 0;
    while (RunStatus == StatusOk && LineTable.count < MaxItems && !atEndOfInput()) {
        // The lines that stand whole in the buffer go in one sweep; the one
        // that runs across its end is read on its own.
        if (readBufferedLines(InputStream, keepLine) > 0 || RunStatus != StatusOk) continue;
        ++LineTable.count;
        TextView line = readLineInPlace(InputStream, spare);
        if (statusOnError(StatusReadError)) break;
        std::uint32_t record = storeLine(line);
        if (record == NoLine) {
            setRunStatus(StatusOutOfMemory);
            break;
        }
        LineTable.entries[LineTable.count - 1] = record;
    }
    if (RunStatus == StatusOk && LineTable.count == MaxItems && !atEndOfInput()) setRunStatus(StatusTooMany);
}

void writeLines() {
    if (RunStatus != StatusOk) return;
    writeTableLines(OutputStream, LineTable.entries, LineTable.count, storedLine);
    statusOnError(StatusWriteError);
}

}  // namespace mirodane
