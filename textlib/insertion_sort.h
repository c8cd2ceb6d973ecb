// The stable sort both sorters use: binary insertion. Each entry in turn is
// placed by binary search behind every earlier entry that does not order
// after it, so equal entries keep their input order in both directions.
#pragma once

#include <cstdint>
#include <cstring>

namespace textlib {

// The most entries a table holds: lines or paragraphs.
constexpr int MaxItems = 5000;

// Sorts Table[0..Count-1]. Compare(placed, inserted) is positive when the
// entry already placed orders after the one being inserted; the placed entry
// is always its first operand.
//
// The search works on the numbers of the entries, kept in a run with room on
// both sides, so that each insertion moves the shorter side of the run in
// one block; the table then takes its entries in that order.
template <typename Entry, typename Compare>
void insertionSort(Entry* table, int count, Compare compare) {
    if (count < 2) return;
    std::uint16_t run[2 * MaxItems];
    std::uint16_t* sorted = run + MaxItems;  // sorted[k - 1]: number of the entry at place k
    sorted[0] = 0;
    for (int i = 2; i <= count; ++i) {
        const Entry x = table[i - 1];
        int lo = 1;
        int hi = i - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (compare(table[sorted[mid - 1]], x) > 0) hi = mid - 1;
            else lo = mid + 1;
        }
        if (lo - 1 < i - lo) {
            std::memmove(sorted - 1, sorted, static_cast<std::size_t>(lo - 1) * sizeof sorted[0]);
            --sorted;
        } else {
            std::memmove(sorted + lo, sorted + lo - 1, static_cast<std::size_t>(i - lo) * sizeof sorted[0]);
        }
        sorted[lo - 1] = static_cast<std::uint16_t>(i - 1);
    }
    Entry input[MaxItems];
    std::memcpy(input, table, static_cast<std::size_t>(count) * sizeof table[0]);
    for (int k = 0; k < count; ++k) table[k] = input[sorted[k]];
}

}  // namespace textlib
