#include "sort_key.h"

#include "string_ops.h"

namespace textlib {

TextView keyColumns(TextView line, const ColumnKey& key) {
    return substringView(line, key.firstColumn, key.columnCount);
}

std::int16_t compareKeys(TextView a, TextView b, const ColumnKey& key) {
    if (key.lexical) return compareLexical(a, b);
    // Folding both keys to upper case and comparing them exactly gives the
    // order of the case-insensitive comparison, which needs no copies.
    if (key.ignoreCase) return compareIgnoreCase(a, b);
    return compareExact(a, b);
}

}  // namespace textlib
