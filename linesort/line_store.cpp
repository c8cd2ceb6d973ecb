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

// Stores Line as the table's next entry; false when the arena is full.
bool keepLine(TextView line) {
    std::uint32_t record = storeLine(line);
    if (record == NoLine) {
        setRunStatus(StatusOutOfMemory);
        return false;
    }
    LineTable.entries[LineTable.count++] = record;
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
        for (int i = 0, n = batch.count; i < n; ++i)
            if (!keepLine(batch.lines[i])) break;
    }
    if (RunStatus == StatusOk && LineTable.count == MaxItems && !atEndOfInput()) setRunStatus(StatusTooMany);
}

void writeLines() {
    if (RunStatus != StatusOk) return;
    const ItemLines lines = {storedLine, [](std::uint32_t) { return NoNextLine; }, false};
    writeTableLines(OutputStream, LineTable.entries, LineTable.count, lines);
    statusOnError(StatusWriteError);
}

}  // namespace mirodane
