#include "word_sort.h"

#include <algorithm>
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
// The first pass orders the words by their top bits, two bytes of key.
constexpr int RadixBits = 8;
constexpr int SpreadBits = 2 * RadixBits;

std::uint64_t Words[MaxItems];
std::uint64_t Spread[MaxItems];

int positionOf(std::uint64_t word) { return static_cast<int>(word & PositionMask); }

std::uint64_t keyBits(std::uint64_t word) { return word >> PositionBits; }

// The word of the entry at Position for the bytes of chunk Chunk of its key.
std::uint64_t wordOf(const TableSort& s, int position, int chunk) {
    const EntryKey key = s.keyOf(s.table[position]);
    std::uint64_t bits = NoKey;
    if (key.present) {
        const int from = chunk * ChunkBytes;
        const int held = std::min(key.text.length - from, ChunkBytes);
        const std::uint8_t* c = key.text.chars + from;
        const std::uint8_t* rank = s.order.ranks;
        if (held == ChunkBytes) {  // the usual case, written out
            bits = std::uint64_t{rank[c[0]]} << 40 | std::uint64_t{rank[c[1]]} << 32 | std::uint64_t{rank[c[2]]} << 24 |
                   std::uint64_t{rank[c[3]]} << 16 | std::uint64_t{rank[c[4]]} << 8 | rank[c[5]];
        } else {
            for (int i = 0; i < held; ++i) bits |= std::uint64_t{rank[c[i]]} << (8 * (ChunkBytes - 1 - i));
        }
        bits = bits << LengthBits | static_cast<std::uint64_t>(held + 1);
    }
    if (s.order.direction < 0) bits = ~bits & KeyMask;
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

// A stable counting pass of From into To by the byte of each word at Shift.
void radixPass(const std::uint64_t* from, std::uint64_t* to, int n, int shift) {
    std::uint32_t start[(1 << RadixBits) + 1] = {};
    for (int i = 0; i < n; ++i) ++start[((from[i] >> shift) & 0xFF) + 1];
    for (int b = 0; b < 1 << RadixBits; ++b) start[b + 1] += start[b];
    for (int i = 0; i < n; ++i) to[start[(from[i] >> shift) & 0xFF]++] = from[i];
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
        for (int i = 0; i < n; ++i) w[i] = wordOf(s, positionOf(w[i]), chunk + 1);
        sortWords(w, n);
        settleTies(s, w, n, chunk + 1);
    } else if (length != NoKey && s.compareEqualKeys) {
        sortByComparison(s, w, n);
    }
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int chunk) {
    for (int from = 0, to; from < n; from = to) {
        for (to = from + 1; to < n && keyBits(w[to]) == keyBits(w[from]); ++to) {}
        if (to - from > 1) settleRun(s, w + from, to - from, chunk);
    }
}

}  // namespace

void sortTable(const TableSort& s) {
    if (s.count < 2) return;
    const int n = s.count;
    for (int i = 0; i < n; ++i) Words[i] = wordOf(s, i, 0);
    // Ordered by the top bits first; then each group that shares them.
    radixPass(Words, Spread, n, 64 - SpreadBits);
    radixPass(Spread, Words, n, 64 - RadixBits);
    for (int from = 0, to; from < n; from = to) {
        const std::uint64_t top = Words[from] >> (64 - SpreadBits);
        for (to = from + 1; to < n && Words[to] >> (64 - SpreadBits) == top; ++to) {}
        if (to - from > 1) {
            sortWords(Words + from, to - from);
            settleTies(s, Words + from, to - from, 0);
        }
    }
    // Spread is free again; it holds the entries while they take their places.
    for (int i = 0; i < n; ++i) Spread[i] = s.table[i];
    for (int i = 0; i < n; ++i) s.table[i] = static_cast<std::uint32_t>(Spread[positionOf(Words[i])]);
}

}  // namespace textlib
