// The sort both sorters use. Each item gets a 64-bit sort word: the ranks of
// six bytes of its key, the key's length within them, complemented for
// descending order, and the item's input position in the low bits. Words
// are sorted as integers. Items whose words tie go on by the bytes behind
// those that all of them share: six bytes at a time, or, where the keys of
// a long run (or of the whole table) nest in long shared stretches, split
// at once by the first byte in which each key differs from one of them. Items whose keys are equal
// go on by their next key, when the key has several parts (a paragraph's key lines), and else keep
// their input order. The result is the stable order: items that compare equal keep their input
// order, in both directions. No step is quadratic in a run of ties.
//
// The words live in two tables of MaxItems entries each, taken with the
// program and never from the item arena.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "item_table.h"
#include "sort_key.h"

namespace textlib {

// The keys of the entries, as the program defines them. A key may have
// several parts, compared one after the other, each as a key of its own; a
// part is known by a number the program gives it, its cursor.
//   of(context, cursor): a view of the part's key. A view that points
//     nowhere (TextView()) means no key at all, which orders before every
//     key, the empty key included; every later part of that entry must then
//     have none either.
//   start(context, entry): the cursor of the entry's first part; null when
//     the entry is its own first cursor.
//   next(context, cursor): the cursor of the part behind it; used only when
//     there are more parts than one.
struct EntryKeys {
    TextView (*of)(const void* context, std::uint32_t cursor);
    const void* context;
    std::uint32_t (*start)(const void* context, std::uint32_t entry) = nullptr;
    std::uint32_t (*next)(const void* context, std::uint32_t cursor) = nullptr;
    int parts = 1;
};

// Sorts the entries of Table in place by their keys in the given order.
void sortTable(ItemTable& table, const KeyOrder& order, EntryKeys keys);

}  // namespace textlib
