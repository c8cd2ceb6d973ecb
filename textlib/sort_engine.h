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
#include "item_table.h"
#include "sort_key.h"

namespace textlib {

// The key of an entry is a view of its text; a view that points nowhere
// (TextView()) means no key at all, which orders before every key, the
// empty key included.
using EntryKeyOf = TextView (*)(std::uint32_t entry);
// Orders two entries whose keys are equal, the direction applied: positive
// when A goes after B.
using EqualKeysComparison = int (*)(std::uint32_t a, std::uint32_t b);

// Sorts entries 0 .. Count - 1 of Table in place by their keys in the given
// order; CompareEqualKeys settles entries whose keys are equal, or is null
// when equal keys make equal entries.
void sortTable(std::uint32_t* table, int count, const KeyOrder& order, EntryKeyOf keyOf,
               EqualKeysComparison compareEqualKeys);

}  // namespace textlib
