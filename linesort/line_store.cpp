#include "line_store.h"

#include <cstring>

#include "frame.h"
#include "insertion_sort.h"
#include "item_arena.h"
#include "line_key.h"
#include "string_ops.h"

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
    while (RunStatus == StatusOk && LineCount < MaxLines && !atEndOfInput()) {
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
    if (RunStatus == StatusOk && LineCount == MaxLines && !atEndOfInput()) RunStatus = StatusTooMany;
}

static_assert(MaxLines <= MaxItems);

namespace {

// Sorts with one comparison, fixed for the whole sort, so that the search
// loop holds only what that order needs.
template <typename Comparison>
void orderLinesBy(Comparison compare) {
    const KeySpec key = Key;
    insertionSort(LineTable, LineCount, [key, compare](const std::uint8_t* placed, const std::uint8_t* inserted) {
        return compare(keyColumns(storedLine(placed), key), keyColumns(storedLine(inserted), key)) * key.direction;
    });
}

}  // namespace

void orderLines() {
    // The lexical order folds case by itself; upper-casing both keys and
    // comparing them exactly orders as the case-insensitive comparison does.
    if (Key.lexical) orderLinesBy([](TextView a, TextView b) { return compareLexical(a, b); });
    else if (Key.ignoreCase) orderLinesBy([](TextView a, TextView b) { return compareIgnoreCase(a, b); });
    else orderLinesBy([](TextView a, TextView b) { return compareExact(a, b); });
}

void writeLines() {
    for (int i = 1; i <= LineCount && RunStatus == StatusOk; ++i) {
        writeText(OutputStream, storedLine(LineTable[i - 1]));
        writeLineEnd(OutputStream);
        if (takeError() != 0) RunStatus = StatusWriteError;
    }
}

}  // namespace mirodane
