// The table of items a sorter keeps: lines or paragraphs, each known by the
// offset of its record in the item arena. The readers fill it, the sort
// permutes it, the writers walk it; the records themselves never move.
#pragma once

#include <cstdint>

namespace textlib {

// The most items a run holds.
constexpr int MaxItems = 5000;

struct ItemTable {
    std::int16_t count = 0;
    std::uint32_t entries[MaxItems];  // item i (1-based) is entries[i - 1]
};

}  // namespace textlib
