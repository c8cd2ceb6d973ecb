// The table of items a sorter keeps: lines or paragraphs, each entered as
// the number by which the program's store knows the item's first line; only
// the store knows what the number stands for. The readers fill it, the sort
// permutes it, the writers walk it; the lines themselves never move.
#pragma once

#include <cstdint>

namespace textlib {

// The most items a run holds.
constexpr int MaxItems = 5000;

struct ItemTable {
    std::int16_t count = 0;
    std::uint32_t entries[MaxItems];  // item i (1-based) is entries[i - 1]
};

// A number that no stored line has: what a store gives for a line it has
// no room for, and the line behind an item's last line.
constexpr std::uint32_t NoLine = 0xFFFFFFFF;
constexpr std::uint32_t NoNextLine = NoLine;

}  // namespace textlib
