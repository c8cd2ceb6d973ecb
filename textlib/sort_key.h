// The three orders of keys and what both sorters share of a sort key: the
// exact, the case-ignoring and the lexical comparison, a rank table for
// each, the one place where the options choose among them, and a range of
// columns within a line.
#pragma once

#include <cstdint>

#include "bounded_string.h"

namespace textlib {

// ---- The comparisons -------------------------------------------------------
// Negative: A orders first; zero: equal; positive: A orders after B. The
// limit n bounds both strings. At the first differing pair the result comes
// from that pair; with no differing pair it is min(|A|,n) - min(|B|,n).

// The convention all of them keep: the first pair of characters that
// PairOrder tells apart (it gives 0 for a pair it counts equal) decides;
// with none, the limited lengths do.
template <typename PairOrder>
std::int16_t compareLimited(TextView a, TextView b, std::uint8_t n, PairOrder pairOrder) {
    const std::uint8_t la = a.length < n ? a.length : n;
    const std::uint8_t lb = b.length < n ? b.length : n;
    const std::uint8_t common = la < lb ? la : lb;
    for (unsigned i = 0; i < common; ++i) {
        if (const int d = pairOrder(a.chars[i], b.chars[i])) return static_cast<std::int16_t>(d);
    }
    return static_cast<std::int16_t>(la - lb);
}

// Unsigned codes; -1 or +1 at a differing pair.
std::int16_t compareExactN(TextView a, TextView b, std::uint8_t n);
std::int16_t compareExact(TextView a, TextView b);
// Characters folded to upper case (not reduced to 7 bits); the difference
// of the folded codes at a differing pair.
std::int16_t compareIgnoreCaseN(TextView a, TextView b, std::uint8_t n);
std::int16_t compareIgnoreCase(TextView a, TextView b);
// Codes reduced to 7 bits and a..z folded; compareLexicalChars at a
// differing pair.
std::int16_t compareLexicalN(TextView a, TextView b, std::uint8_t n);
std::int16_t compareLexical(TextView a, TextView b);

// ---- The key -----------------------------------------------------------------

struct ColumnKey {
    std::uint8_t firstColumn;  // 0 acts as 1
    std::uint8_t columnCount;
    std::int16_t direction;   // +1 ascending, -1 descending
    bool ignoreCase = false;  // a..z count as A..Z
    bool lexical = false;     // control, punctuation, digits, letters; ignores case by itself
};

// Column 1, 255 columns (the whole line), exact, ascending.
constexpr ColumnKey DefaultColumnKey = {
    .firstColumn = 1,
    .columnCount = MaxStringLength,
    .direction = +1,
    .ignoreCase = false,
    .lexical = false,
};

using KeyComparison = std::int16_t (*)(TextView a, TextView b);

// How two keys order under the options of a key, chosen once per sort.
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

// True when the key columns are every line's whole text (column 1, 255
// columns), so that a key needs no cutting.
bool keyIsWholeLine(const ColumnKey& key);

}  // namespace textlib
