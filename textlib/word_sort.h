// The sort both sorters use. Each item gets a 64-bit sort word: the ranks of
// the first bytes of its key, the key's length within them, complemented
// for descending order, and the item's input position in the low bits.
// Words are sorted as integers; items whose words tie go on by the next
// bytes of their keys, and items whose keys are equal by the program's own
// comparison. The result is the stable order: items that compare equal keep
// their input order, in both directions.
//
// The words live in two tables of MaxItems entries each, taken with the
// program and never from the item arena.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "sort_key.h"

namespace textlib {

// The most entries a table holds: lines or paragraphs.
constexpr int MaxItems = 5000;

// The key of one entry. An entry without a key orders before every entry
// that has one, an empty key included.
struct EntryKey {
    TextView text;
    bool present;
};

struct TableSort {
    std::uint32_t* table;  // entries 0 .. count - 1, permuted in place
    int count;
    KeyOrder order;
    EntryKey (*keyOf)(std::uint32_t entry);
    // Orders two entries whose keys are equal, the direction applied:
    // positive when A goes after B. Null when equal keys make equal entries.
    int (*compareEqualKeys)(std::uint32_t a, std::uint32_t b);
};

void sortTable(const TableSort& sort);

}  // namespace textlib
