#include "line_order.h"

#include "line_store.h"
#include "word_sort.h"

namespace mirodane {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() { Key = DefaultColumnKey; }

namespace {

TextView keyOfLine(std::uint32_t line) { return keyColumns(storedLine(line), Key); }

}  // namespace

int compareLines(std::uint32_t a, std::uint32_t b) { return compareKeys(keyOfLine(a), keyOfLine(b), Key) * Key.direction; }

static_assert(MaxLines <= MaxItems);

void orderLines() {
    sortTable(LineTable, LineCount, keyOrder(Key), keyOfLine, nullptr);
}

}  // namespace mirodane
