// The part of a sort key that both sorters share: a range of columns within
// a line, and the one place where the options choose how two keys order.
#pragma once

#include <cstdint>

#include "bounded_string.h"

namespace textlib {

struct ColumnKey {
    std::uint8_t firstColumn;  // 0 acts as 1
    std::uint8_t columnCount;
    std::int16_t direction;    // +1 ascending, -1 descending
    bool ignoreCase = false;   // a..z count as A..Z
    bool lexical = false;      // control, punctuation, digits, letters; ignores case by itself
};

// Column 1, 255 columns (the whole line), exact, ascending.
constexpr ColumnKey DefaultColumnKey = {
    .firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = false, .lexical = false,
};

using KeyComparison = std::int16_t (*)(TextView a, TextView b);

// How two keys order under the options of a key.
struct KeyOrder {
    // Negative when A goes first; the direction is not applied.
    KeyComparison compare;
    // A rank per code: keys compared rank by rank, a proper prefix first,
    // order exactly as Compare orders them.
    const std::uint8_t* ranks;
    std::int16_t direction;
    // Every code is its own rank: a key's bytes can be taken as they stand.
    bool ranksAreCodes = false;
};

// The order the options choose: lexical, else case ignored, else exact.
KeyOrder keyOrder(const ColumnKey& key);

// The key columns of a line, seen in place: at most columnCount characters
// from firstColumn on, empty where the line is shorter.
TextView keyColumns(TextView line, const ColumnKey& key);
// Orders two keys by the chosen order: negative when A goes first. The
// direction is not applied.
std::int16_t compareKeys(TextView a, TextView b, const ColumnKey& key);

}  // namespace textlib
