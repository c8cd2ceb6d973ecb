// The part of a sort key that both sorters share: a range of columns within
// a line and the order in which two keys compare.
#pragma once

#include <cstdint>

#include "bounded_string.h"

namespace textlib {

struct ColumnKey {
    std::uint8_t firstColumn;  // 0 acts as 1
    std::uint8_t columnCount;
    std::int16_t direction;    // +1 ascending, -1 descending
    bool ignoreCase;           // a..z count as A..Z
    bool lexical;              // control, punctuation, digits, letters; ignores case by itself
};

// Column 1, 255 columns (the whole line), exact, ascending.
constexpr ColumnKey DefaultColumnKey = {1, 255, +1, false, false};

// The key columns of a line, seen in place: at most columnCount characters
// from firstColumn on, empty where the line is shorter.
TextView keyColumns(TextView line, const ColumnKey& key);
// Orders two keys: negative when A goes first. The direction is not applied.
std::int16_t compareKeys(TextView a, TextView b, const ColumnKey& key);

}  // namespace textlib
