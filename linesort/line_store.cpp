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
    if (LineCount < 2) return;
    // The sort places numbers of table entries, a quarter of the bytes of a
    // reference to move, in a run with room on both sides, so that each
    // insertion moves the shorter side: the entries in front of the new
    // place down by one, or those behind it up by one.
    std::uint16_t run[2 * MaxLines];
    std::uint16_t* sorted = run + MaxLines;  // sorted[k - 1]: entry number at place k
    sorted[0] = 0;
    for (int i = 2; i <= LineCount; ++i) {
        TextView xKey = lineKey(storedLine(LineTable[i - 1]));
        int lo = 1;
        int hi = i - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int d = compareKeys(lineKey(storedLine(LineTable[sorted[mid - 1]])), xKey);
            if (d * Key.direction > 0) hi = mid - 1;
            else lo = mid + 1;
        }
        if (lo - 1 < i - lo) {
            std::memmove(sorted - 1, sorted, static_cast<std::size_t>(lo - 1) * sizeof sorted[0]);
            --sorted;
        } else {
            std::memmove(sorted + lo, sorted + lo - 1, static_cast<std::size_t>(i - lo) * sizeof sorted[0]);
        }
        sorted[lo - 1] = static_cast<std::uint16_t>(i - 1);
    }
    // The table takes its references in the sorted order, in place, one
    // cycle of the permutation at a time; a placed entry is marked by its own
    // number, so no copy of the table is needed.
    for (int start = 0; start < LineCount; ++start) {
        const std::uint8_t* first = LineTable[start];
        int k = start;
        while (sorted[k] != start) {
            int from = sorted[k];
            LineTable[k] = LineTable[from];
            sorted[k] = static_cast<std::uint16_t>(k);
            k = from;
        }
        LineTable[k] = first;
        sorted[k] = static_cast<std::uint16_t>(k);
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
