#include "sort_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace textlib {

namespace {

// A word, from the top: six ranks, the length field, the input position.
constexpr int ChunkBytes = 6;
constexpr int LengthBits = 3;
constexpr int PositionBits = 13;
constexpr std::uint64_t PositionMask = (std::uint64_t{1} << PositionBits) - 1;
constexpr std::uint64_t KeyMask = (std::uint64_t{1} << (64 - PositionBits)) - 1;
constexpr std::uint64_t LengthMask = (std::uint64_t{1} << LengthBits) - 1;
static_assert(ChunkBytes * 8 + LengthBits + PositionBits == 64);
static_assert(MaxItems <= (1 << PositionBits));

// The length field: 0 for no key, else 1 + the key bytes the chunk holds;
// a full chunk may have more behind it.
constexpr std::uint64_t NoKey = 0;
constexpr std::uint64_t FullChunk = ChunkBytes + 1;

// Runs this short are sorted by insertion, longer ones by std::sort.
constexpr int ShortRun = 24;
// The first pass spreads the words over this many buckets by the bits
// just below those that all words share.
constexpr int BucketBits = 12;
constexpr int Buckets = 1 << BucketBits;

// One sort's arguments, handed down its steps.
struct TableSort {
    std::uint32_t* table;
    KeyOrder order;
    EntryKeyOf keyOf;
    EqualKeysComparison compareEqualKeys;
};

std::uint64_t Words[MaxItems];
std::uint64_t Spread[MaxItems];

int positionOf(std::uint64_t word) { return static_cast<int>(word & PositionMask); }

std::uint64_t keyBits(std::uint64_t word) { return word >> PositionBits; }

// Six bytes as one number, the first the highest. Loaded as a four- and a
// two-byte number, then put in that order whatever the machine's byte order.
inline std::uint64_t sixCodes(const std::uint8_t* c) {
    std::uint32_t high;
    std::uint16_t low;
    std::memcpy(&high, c, sizeof high);
    std::memcpy(&low, c + 4, sizeof low);
    if constexpr (std::endian::native == std::endian::little) {
        high = high >> 24 | (high >> 8 & 0xFF00u) | (high << 8 & 0xFF0000u) | high << 24;
        low = static_cast<std::uint16_t>(low >> 8 | low << 8);
    }
    return std::uint64_t{high} << 16 | low;
}

// The word of the entry at Position for the bytes of chunk Chunk of its key.
inline std::uint64_t wordOf(TextView key, const KeyOrder& order, int position, int chunk) {
    std::uint64_t bits = NoKey;
    if (key.chars) {
        const int from = chunk * ChunkBytes;
        const int held = std::min(key.length - from, ChunkBytes);
        const std::uint8_t* c = key.chars + from;
        const std::uint8_t* rank = order.ranks;
        if (held == ChunkBytes && order.ranksAreCodes) {
            bits = sixCodes(c);
        } else if (held == ChunkBytes) {  // the usual case, written out
            bits = std::uint64_t{rank[c[0]]} << 40 | std::uint64_t{rank[c[1]]} << 32 | std::uint64_t{rank[c[2]]} << 24 |
                   std::uint64_t{rank[c[3]]} << 16 | std::uint64_t{rank[c[4]]} << 8 | rank[c[5]];
        } else {
            for (int i = 0; i < held; ++i) bits |= std::uint64_t{rank[c[i]]} << (8 * (ChunkBytes - 1 - i));
        }
        bits = bits << LengthBits | static_cast<std::uint64_t>(held + 1);
    }
    if (order.direction < 0) bits = ~bits & KeyMask;
    return bits << PositionBits | static_cast<std::uint64_t>(position);
}

std::uint64_t lengthField(const TableSort& s, std::uint64_t word) {
    std::uint64_t bits = s.order.direction < 0 ? ~keyBits(word) & KeyMask : keyBits(word);
    return bits & LengthMask;
}

void insertionSort(std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        std::uint64_t x = w[i];
        int j = i;
        for (; j > 0 && w[j - 1] > x; --j) w[j] = w[j - 1];
        w[j] = x;
    }
}

void sortWords(std::uint64_t* w, int n) {
    if (n <= ShortRun) insertionSort(w, n);
    else std::sort(w, w + n);
}

// Words into Spread in order: one counting pass by the bits below those
// that all words share, Lowest to Highest, then each bucket on its own.
std::uint64_t* spreadWords(int n, std::uint64_t lowest, std::uint64_t highest) {
    static std::uint16_t start[Buckets + 1];
    static_assert(MaxItems < 1 << 16);
    const int shift = std::max(0, static_cast<int>(std::bit_width(highest - lowest)) - BucketBits);
    auto bucketOf = [lowest, shift](std::uint64_t word) { return static_cast<std::size_t>((word - lowest) >> shift); };
    std::fill(start, start + Buckets + 1, std::uint16_t{0});
    for (int i = 0; i < n; ++i) ++start[bucketOf(Words[i]) + 1];
    for (int b = 0; b < Buckets; ++b) start[b + 1] = static_cast<std::uint16_t>(start[b + 1] + start[b]);
    for (int i = 0; i < n; ++i) Spread[start[bucketOf(Words[i])]++] = Words[i];
    // Each start now holds the end of its bucket.
    for (int b = 0, from = 0; b < Buckets; ++b) {
        const int end = start[b];
        if (end - from > 1) sortWords(Spread + from, end - from);
        from = end;
    }
    return Spread;
}

// Entries whose keys are equal, in input order, sorted stably by the
// program's comparison: binary insertion, each behind every earlier one
// that does not order after it.
void sortByComparison(const TableSort& s, std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        const std::uint64_t x = w[i];
        int lo = 0;
        int hi = i;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (s.compareEqualKeys(s.table[positionOf(w[mid])], s.table[positionOf(x)]) > 0) hi = mid;
            else lo = mid + 1;
        }
        std::memmove(w + lo + 1, w + lo, static_cast<std::size_t>(i - lo) * sizeof w[0]);
        w[lo] = x;
    }
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int chunk);

// A run of words whose key bits tie in chunk Chunk.
void settleRun(const TableSort& s, std::uint64_t* w, int n, int chunk) {
    const std::uint64_t length = lengthField(s, w[0]);
    if (length == FullChunk) {
        for (int i = 0; i < n; ++i) {
            const int position = positionOf(w[i]);
            w[i] = wordOf(s.keyOf(s.table[position]), s.order, position, chunk + 1);
        }
        sortWords(w, n);
        settleTies(s, w, n, chunk + 1);
    } else if (length != NoKey && s.compareEqualKeys) {
        sortByComparison(s, w, n);
    }
}

bool tie(std::uint64_t a, std::uint64_t b) { return keyBits(a ^ b) == 0; }

// No two words are equal, since each holds its position: words in order
// are in the one order a sort would give them.
bool inOrder(const std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        if (w[i] < w[i - 1]) return false;
    }
    return true;
}

bool keysNeverRise(const std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        if (keyBits(w[i]) > keyBits(w[i - 1])) return false;
    }
    return true;
}

// Words whose keys never rise, into order: reversed whole, then each run of
// equal keys, which the reversal left with their positions falling, back.
void reverseIntoOrder(std::uint64_t* w, int n) {
    std::reverse(w, w + n);
    for (int from = 0, to = 1; from < n; from = to++) {
        while (to < n && tie(w[from], w[to])) ++to;
        std::reverse(w + from, w + to);
    }
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int chunk) {
    std::uint64_t* const end = w + n;
    for (std::uint64_t* p = w + 1; p < end; ++p) {
        if (!tie(p[-1], *p)) continue;  // the usual case: neighbours differ
        std::uint64_t* const from = p - 1;
        std::uint64_t* to = p + 1;
        while (to < end && tie(*from, *to)) ++to;
        settleRun(s, from, static_cast<int>(to - from), chunk);
        if (to == end) break;
        p = to;  // differs from the run; the next pair starts with it
    }
}

}  // namespace

void sortTable(std::uint32_t* table, int n, const KeyOrder& order, EntryKeyOf keyOf,
               EqualKeysComparison compareEqualKeys) {
    if (n < 2) return;
    const TableSort s = {.table = table, .order = order, .keyOf = keyOf, .compareEqualKeys = compareEqualKeys};
    std::uint64_t lowest = ~std::uint64_t{0};
    std::uint64_t highest = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t word = wordOf(keyOf(table[i]), order, i, 0);
        Words[i] = word;
        lowest = std::min(lowest, word);
        highest = std::max(highest, word);
    }
    // Input already in order, or in the opposite order, needs no counting
    // pass; on other input both checks stop at once.
    std::uint64_t* sorted = Words;
    if (inOrder(Words, n)) {
    } else if (keysNeverRise(Words, n)) {
        reverseIntoOrder(Words, n);
    } else {
        sorted = spreadWords(n, lowest, highest);
    }
    settleTies(s, sorted, n, 0);
    // The other table is free again; it holds the entries while they take
    // their places.
    std::uint64_t* entries = sorted == Words ? Spread : Words;
    for (int i = 0; i < n; ++i) entries[i] = table[i];
    for (int i = 0; i < n; ++i) table[i] = static_cast<std::uint32_t>(entries[positionOf(sorted[i])]);
}

}  // namespace textlib
