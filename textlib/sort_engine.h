// The sort both sorters use. Each item gets a 64-bit sort word: the ranks of
// six bytes of its key, the key's length within them, complemented for
// descending order, and the item's input position in the low bits. Words
// are sorted as integers; items whose words tie go on by the bytes behind
// those that all of them share, and items whose keys are equal by the
// program's own comparison. The result is the stable order: items that
// compare equal keep their input order, in both directions.
//
// The words live in two tables of MaxItems entries each, taken with the
// program and never from the item arena.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "item_table.h"
#include "sort_key.h"

namespace textlib {

// The key of each entry, as the program defines it: of(context, entry) is a
// view of the entry's key, worked out from the context handed down with it.
// A view that points nowhere (TextView()) means no key at all, which orders
// before every key, the empty key included.
struct EntryKeys {
    TextView (*of)(const void* context, std::uint32_t entry);
    const void* context;
};

// The program's order of two entries whose keys are equal, the direction
// applied: positive when A goes after B. A null compare means that equal
// keys make equal entries.
struct EqualKeysOrder {
    int (*compare)(const void* context, std::uint32_t a, std::uint32_t b) = nullptr;
    const void* context = nullptr;
};

// Sorts the entries of Table in place by their keys in the given order.
void sortTable(ItemTable& table, const KeyOrder& order, EntryKeys keys, EqualKeysOrder equalKeys = {});

}  // namespace textlib
