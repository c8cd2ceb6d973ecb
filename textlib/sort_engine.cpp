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
// The first pass spreads the words over at most this many buckets by the
// bits just below those that all words share: a bucket for every
// one or two words, as more cost more to count than they save in sorting.
constexpr int BucketBits = 12;
constexpr int Buckets = 1 << BucketBits;

// One sort's arguments, handed down its steps.
struct TableSort {
    const std::uint32_t* entries;
    KeyOrder order;
    EntryKeys keys;
    EqualKeysOrder equalKeys;
};

std::uint64_t Words[MaxItems];
std::uint64_t Spread[MaxItems];

int positionOf(std::uint64_t word) { return static_cast<int>(word & PositionMask); }

std::uint64_t keyBits(std::uint64_t word) { return word >> PositionBits; }

TextView keyAt(const TableSort& s, int position) { return s.keys.of(s.keys.context, s.entries[position]); }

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

// The word of the entry at Position for the six bytes of its key from
// offset From on; no key is shorter than From.
inline std::uint64_t wordOf(TextView key, const KeyOrder& order, int position, int from) {
    std::uint64_t bits = NoKey;
    if (key.chars) {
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
// that all words share, Lowest to Highest, then the words put in order
// within their buckets. Every word of a bucket is below every word of the
// next, so an insertion sort over the buckets between two full ones moves
// words only within their buckets; a full one is sorted on its own.
std::uint64_t* spreadWords(int n, std::uint64_t lowest, std::uint64_t highest) {
    static std::uint16_t start[Buckets + 1];
    static std::uint16_t full[Buckets];
    static_assert(MaxItems < 1 << 16);
    const int bits = std::clamp(static_cast<int>(std::bit_width(static_cast<unsigned>(n))) - 1, 4, BucketBits);
    const int buckets = 1 << bits;
    const int shift = std::max(0, static_cast<int>(std::bit_width(highest - lowest)) - bits);
    auto bucketOf = [lowest, shift](std::uint64_t word) { return static_cast<std::size_t>((word - lowest) >> shift); };
    std::fill(start, start + buckets + 1, std::uint16_t{0});
    for (int i = 0; i < n; ++i) ++start[bucketOf(Words[i]) + 1];
    int fullCount = 0;
    for (int b = 0; b < buckets; ++b) {
        if (start[b + 1] > ShortRun) full[fullCount++] = static_cast<std::uint16_t>(b);
        start[b + 1] = static_cast<std::uint16_t>(start[b + 1] + start[b]);
    }
    for (int i = 0; i < n; ++i) Spread[start[bucketOf(Words[i])]++] = Words[i];
    // Each start now holds the end of its bucket, and so the start of the next.
    int sorted = 0;  // Spread is in order up to here
    for (int i = 0; i < fullCount; ++i) {
        const int b = full[i];
        const int from = b == 0 ? 0 : start[b - 1];
        insertionSort(Spread + sorted, from - sorted);
        std::sort(Spread + from, Spread + start[b]);
        sorted = start[b];
    }
    insertionSort(Spread + sorted, n - sorted);
    return Spread;
}

// Entries whose keys are equal, in input order, sorted stably by the
// program's comparison: binary insertion, each behind every earlier one
// that does not order after it.
void sortByComparison(const TableSort& s, std::uint64_t* w, int n) {
    const EqualKeysOrder& equal = s.equalKeys;
    for (int i = 1; i < n; ++i) {
        const std::uint64_t x = w[i];
        int lo = 0;
        int hi = i;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (equal.compare(equal.context, s.entries[positionOf(w[mid])], s.entries[positionOf(x)]) > 0) hi = mid;
            else lo = mid + 1;
        }
        std::memmove(w + lo + 1, w + lo, static_cast<std::size_t>(i - lo) * sizeof w[0]);
        w[lo] = x;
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
    for (int i = 1; i < n; ++i) {
        if (!tie(w[i - 1], w[i])) continue;  // the usual case: neighbours differ
        const int from = i - 1;
        while (i < n && tie(w[from], w[i])) ++i;
        std::reverse(w + from, w + i);
    }
}

// Words left as they stand when they are in order, reversed when their
// keys never rise; false when neither helps and they need sorting.
bool orderedCheaply(std::uint64_t* w, int n) {
    if (inOrder(w, n)) return true;
    if (!keysNeverRise(w, n)) return false;
    reverseIntoOrder(w, n);
    return true;
}

// The words of the entries at the positions W holds, for their key bytes
// from offset From on.
void wordsFrom(const TableSort& s, std::uint64_t* w, int n, int from) {
    for (int i = 0; i < n; ++i) {
        const int position = positionOf(w[i]);
        w[i] = wordOf(keyAt(s, position), s.order, position, from);
    }
}

// How far the keys of the entries at the positions W holds agree byte for
// byte from offset From on, where each of them has a key and none is
// shorter than From.
struct SharedBytes {
    int end;         // every key holds the same bytes from From up to here
    bool identical;  // and every key ends there
};

std::uint64_t eightBytes(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// True when the first Limit bytes at A and at B are the same.
inline bool sameStart(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    // 8 to 16 bytes, the usual shared start, as two loads that may overlap.
    if (limit >= 8 && limit <= 16) {
        return eightBytes(a) == eightBytes(b) && eightBytes(a + limit - 8) == eightBytes(b + limit - 8);
    }
    return std::memcmp(a, b, static_cast<std::size_t>(limit)) == 0;
}

// How many of the first Limit bytes at A and at B are the same.
inline int sameBytes(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    if (sameStart(a, b, limit)) return limit;
    int same = 0;
    while (a[same] == b[same]) ++same;
    return same;
}

SharedBytes sharedBytes(const TableSort& s, const std::uint64_t* w, int n, int from) {
    const TextView first = keyAt(s, positionOf(w[0]));
    int end = first.length;
    bool alike = true;
    int i = 1;
    for (; i < n && end > from; ++i) {
        const TextView key = keyAt(s, positionOf(w[i]));
        alike = alike && key.length == first.length;
        end = from + sameBytes(key.chars + from, first.chars + from, std::min<int>(end, key.length) - from);
    }
    return {.end = end, .identical = i >= n && alike && end == first.length};
}

// The same for the whole table, before any word is made: how far all its
// keys agree from their first byte on. An entry without a key ends the
// search, since it orders before all others whatever their bytes.
inline SharedBytes sharedStart(const ItemTable& table, EntryKeys keys) {
    const TextView first = keys.of(keys.context, table.entries[0]);
    int end = first.chars ? first.length : 0;
    int longest = first.length;
    int i = 1;
    for (; i < table.count && end > 0; ++i) {
        const TextView key = keys.of(keys.context, table.entries[i]);
        if (!key.chars) return {.end = 0, .identical = false};
        longest = std::max<int>(longest, key.length);
        end = sameBytes(key.chars, first.chars, std::min<int>(end, key.length));
    }
    return {.end = end, .identical = first.chars && i >= table.count && longest == end};
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int from);

bool allTie(const std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        if (!tie(w[0], w[i])) return false;
    }
    return true;
}

// A run of words whose key bits tie for the six bytes from offset From on:
// they go on by the next six. Keys of a longer run that still tie whole
// often tie much further, or are the same to their end, which settles them
// at once (they stand in input order); else they go on from the first byte
// in which two of them differ. A short run just goes on six bytes at a time.
void settleRun(const TableSort& s, std::uint64_t* w, int n, int from) {
    const std::uint64_t length = lengthField(s, w[0]);
    if (length == NoKey) return;
    bool equalKeys = length != FullChunk;
    if (!equalKeys) {
        from += ChunkBytes;
        wordsFrom(s, w, n, from);
        if (n > ShortRun && allTie(w, n) && lengthField(s, w[0]) == FullChunk) {
            const SharedBytes shared = sharedBytes(s, w, n, from + ChunkBytes);
            equalKeys = shared.identical;
            from = shared.end;
            if (!equalKeys) wordsFrom(s, w, n, from);
        }
    }
    if (!equalKeys) {
        if (n <= ShortRun || !orderedCheaply(w, n)) sortWords(w, n);
        settleTies(s, w, n, from);
    } else if (s.equalKeys.compare) {
        sortByComparison(s, w, n);
    }
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int from) {
    std::uint64_t* const end = w + n;
    for (std::uint64_t* p = w + 1; p < end; ++p) {
        if (!tie(p[-1], *p)) continue;  // the usual case: neighbours differ
        std::uint64_t* const first = p - 1;
        std::uint64_t* to = p + 1;
        while (to < end && tie(*first, *to)) ++to;
        settleRun(s, first, static_cast<int>(to - first), from);
        if (to == end) break;
        p = to;  // differs from the run; the next pair starts with it
    }
}

struct WordRange {
    std::uint64_t lowest;
    std::uint64_t highest;
};

// The words of the whole table into Words, for the key bytes from offset
// From on.
inline WordRange firstWords(const ItemTable& table, const KeyOrder& order, EntryKeys keys, int from) {
    WordRange range = {.lowest = ~std::uint64_t{0}, .highest = 0};
    for (int i = 0; i < table.count; ++i) {
        const std::uint64_t word = wordOf(keys.of(keys.context, table.entries[i]), order, i, from);
        Words[i] = word;
        range.lowest = std::min(range.lowest, word);
        range.highest = std::max(range.highest, word);
    }
    return range;
}

// The entries of Table in the order of the sorted words; Free is the other
// table, which holds the entries while they take their places.
void putInPlaces(ItemTable& table, const std::uint64_t* sorted, std::uint64_t* free) {
    const int n = table.count;
    for (int i = 0; i < n; ++i) free[i] = table.entries[i];
    for (int i = 0; i < n; ++i) table.entries[i] = static_cast<std::uint32_t>(free[positionOf(sorted[i])]);
}

}  // namespace

void sortTable(ItemTable& table, const KeyOrder& order, EntryKeys keys, EqualKeysOrder equalKeys) {
    const int n = table.count;
    if (n < 2) return;
    const TableSort s = {.entries = table.entries, .order = order, .keys = keys, .equalKeys = equalKeys};
    // The whole table is one run whose keys tie before their first byte;
    // the first word of each goes on behind the bytes they all share.
    const SharedBytes shared = sharedStart(table, keys);
    if (shared.identical) {
        // Every key is the same: the input order stands, unless the
        // program's own comparison goes on behind the keys.
        if (!equalKeys.compare) return;
        for (int i = 0; i < n; ++i) Words[i] = static_cast<std::uint64_t>(i);
        sortByComparison(s, Words, n);
        putInPlaces(table, Words, Spread);
        return;
    }
    const int from = shared.end;
    // Most tables share no first bytes; their words are made with the
    // offset known.
    const WordRange range = from == 0 ? firstWords(table, order, keys, 0) : firstWords(table, order, keys, from);
    std::uint64_t* const sorted = orderedCheaply(Words, n) ? Words : spreadWords(n, range.lowest, range.highest);
    settleTies(s, sorted, n, from);
    putInPlaces(table, sorted, sorted == Words ? Spread : Words);
}

}  // namespace textlib
