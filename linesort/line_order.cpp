#include "line_order.h"

#include "line_store.h"
#include "sort_engine.h"

namespace mirodane {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() { Key = DefaultColumnKey; }

namespace {

TextView keyOfLine(std::uint32_t line) { return keyColumns(storedLine(line), Key); }

// The sort's view of the key, set for each sort: with the default columns a
// key is its whole line, and needs no cutting.
bool WholeLineKeys = false;

TextView sortKeyOf(std::uint32_t line) { return WholeLineKeys ? storedLine(line) : keyOfLine(line); }

}  // namespace

int compareLines(std::uint32_t a, std::uint32_t b) { return compareKeys(keyOfLine(a), keyOfLine(b), Key) * Key.direction; }

void orderLines() {
    WholeLineKeys = Key.firstColumn <= 1 && Key.columnCount == 255;
    sortTable(LineTable.entries, LineTable.count, keyOrder(Key), sortKeyOf, nullptr);
}

}  // namespace mirodane
