#include "line_order.h"

#include "line_store.h"
#include "sort_engine.h"

namespace mirodane {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() { Key = DefaultColumnKey; }

namespace {

// The key as the sort sees it: with the default columns a key is its whole
// line and needs no cutting.
struct LineKeys {
    KeySpec key;
    bool wholeLines;
};

TextView keyOfLine(const void* keys, std::uint32_t line) {
    const LineKeys& k = *static_cast<const LineKeys*>(keys);
    return k.wholeLines ? storedLine(line) : keyColumns(storedLine(line), k.key);
}

}  // namespace

void orderLines() {
    const LineKeys keys = {.key = Key, .wholeLines = keyIsWholeLine(Key)};
    sortTable(LineTable, keyOrder(Key), {.of = keyOfLine, .context = &keys});
}

}  // namespace mirodane
