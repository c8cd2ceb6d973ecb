#include "line_store.h"

#include <cstring>

#include "frame.h"
#include "item_arena.h"
#include "line_key.h"

namespace mirodane {

using namespace textlib;

const std::uint8_t* LineTable[MaxLines];
std::int16_t LineCount = 0;

namespace {

TextView storedLine(const std::uint8_t* record) { return TextView(record + 1, record[0]); }

}  // namespace

void readLines() {
    BoundedString line;
    LineCount = 0;
    while (RunStatus == StatusOk && LineCount < MaxLines && !atEnd(InputStream)) {
        ++LineCount;
        readLine(InputStream, line);
        if (takeError() != 0) {
            RunStatus = StatusReadError;
            break;
        }
        std::uint8_t* record = allocateItem(line.length + 1u);
        if (!record) {
            RunStatus = StatusOutOfMemory;
            break;
        }
        record[0] = line.length;
        std::memcpy(record + 1, line.chars, line.length);
        LineTable[LineCount - 1] = record;
    }
    if (RunStatus == StatusOk && LineCount == MaxLines && !atEnd(InputStream)) RunStatus = StatusTooMany;
}

void orderLines() {
    for (int i = 2; i <= LineCount; ++i) {
        const std::uint8_t* x = LineTable[i - 1];
        TextView xKey = lineKey(storedLine(x));
        int lo = 1;
        int hi = i - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int d = compareKeys(lineKey(storedLine(LineTable[mid - 1])), xKey);
            if (d * Key.direction > 0) hi = mid - 1;
            else lo = mid + 1;
        }
        if (lo < i) {
            std::memmove(&LineTable[lo], &LineTable[lo - 1], static_cast<std::size_t>(i - lo) * sizeof LineTable[0]);
            LineTable[lo - 1] = x;
        }
    }
}

void writeLines() {
    for (int i = 1; i <= LineCount && RunStatus == StatusOk; ++i) {
        writeText(OutputStream, storedLine(LineTable[i - 1]));
        writeLineEnd(OutputStream);
        if (takeError() != 0) RunStatus = StatusWriteError;
    }
}

}  // namespace mirodane
