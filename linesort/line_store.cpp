#include "line_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"

namespace mirodane {

using namespace textlib;

std::uint32_t LineTable[MaxLines];
std::int16_t LineCount = 0;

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

void readLines() {
    BoundedString spare;  // holds a line only where it runs across two input blocks
    LineCount = 0;
    while (RunStatus == StatusOk && LineCount < MaxLines && !atEnd(InputStream)) {
        ++LineCount;
        TextView line = readLineInPlace(InputStream, spare);
        if (takeError() != 0) {
            RunStatus = StatusReadError;
            break;
        }
        std::uint32_t record = storeLine(line);
        if (record == NoLine) {
            RunStatus = StatusOutOfMemory;
            break;
        }
        LineTable[LineCount - 1] = record;
    }
    if (RunStatus == StatusOk && LineCount == MaxLines && !atEnd(InputStream)) RunStatus = StatusTooMany;
}

void writeLines() {
    if (RunStatus != StatusOk) return;
    writeTableLines(OutputStream, LineTable, LineCount, storedLine);
    if (takeError() != 0) RunStatus = StatusWriteError;
}

}  // namespace mirodane
