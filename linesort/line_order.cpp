#include "line_order.h"

#include "line_store.h"
#include "word_sort.h"

namespace mirodane {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() { Key = DefaultColumnKey; }

namespace {

TextView keyOfLine(std::uint32_t line) { return keyColumns(storedLine(line), Key); }

EntryKey sortKeyOf(std::uint32_t line) { return {.text = keyOfLine(line), .present = true}; }

}  // namespace

int compareLines(std::uint32_t a, std::uint32_t b) { return compareKeys(keyOfLine(a), keyOfLine(b), Key) * Key.direction; }

static_assert(MaxLines <= MaxItems);

void orderLines() {
    sortTable({
        .table = LineTable,
        .count = LineCount,
        .order = keyOrder(Key),
        .keyOf = sortKeyOf,
        .compareEqualKeys = nullptr,
    });
}

}  // namespace mirodane
