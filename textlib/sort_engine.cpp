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

// Runs this short are sorted by insertion; a tie run this short goes on
// six bytes at a time, a longer one is split where its keys nest.
constexpr int ShortRun = 24;
// Runs this long are spread over buckets before they are sorted; shorter
// ones, of keys of text that crowd a few buckets, sort faster by std::sort.
constexpr int SpreadRun = 2048;
// A run this long to split takes as its reference the one of some sampled
// keys that shares the most bytes with the others.
constexpr int CentralRun = 512;
// A spread uses at most this many buckets, by the bits just below those
// that all words share: a bucket for every one or two words, as more cost
// more to count than they save in sorting.
constexpr int BucketBits = 12;
constexpr int Buckets = 1 << BucketBits;

// The classes of a split (splitRun): a key below the reference that has
// Same bytes in common with it is in class Same, one above it in class
// 2 * EqualClass - Same, an equal key in EqualClass; descending order
// swaps below and above. Classes in ascending order are keys in order.
constexpr int EqualClass = 256;
constexpr int Classes = 2 * EqualClass + 1;

// One sort's arguments, handed down its steps.
struct TableSort {
    const std::uint32_t* cursors;  // per position, the cursor of the key part being sorted by
    std::uint64_t* sorted;         // the words being settled
    std::uint64_t* spare;          // the other table: free scratch for a run at the same place
    KeyOrder order;
    EntryKeys keys;
};

struct WordRange {
    std::uint64_t lowest;
    std::uint64_t highest;
};

struct SharedBytes {
    int end;         // every key holds the same bytes up to here
    bool identical;  // and every key ends there
};

std::uint64_t Words[MaxItems];
std::uint64_t Spread[MaxItems];
// Per position, the cursor of the key part being sorted by, when the
// program gives a first cursor of its own or the key has several parts.
std::uint32_t Cursors[MaxItems];
// The class of each position in the last split that held it.
std::uint16_t ClassOf[MaxItems];

int positionOf(std::uint64_t word) { return static_cast<int>(word & PositionMask); }

std::uint64_t keyBits(std::uint64_t word) { return word >> PositionBits; }

TextView keyAt(const TableSort& s, int position) {
    return s.keys.of(s.keys.context, s.cursors[position]);
}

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
            bits = std::uint64_t{rank[c[0]]} << 40 | std::uint64_t{rank[c[1]]} << 32 |
                   std::uint64_t{rank[c[2]]} << 24 | std::uint64_t{rank[c[3]]} << 16 |
                   std::uint64_t{rank[c[4]]} << 8 | rank[c[5]];
        } else {
            for (int i = 0; i < held; ++i) {
                bits |= std::uint64_t{rank[c[i]]} << (8 * (ChunkBytes - 1 - i));
            }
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

bool tie(std::uint64_t a, std::uint64_t b) { return keyBits(a ^ b) == 0; }

// Words into order, Scratch as long as they are. Where many of them tie
// with the middle word (as long runs of keys that nest do) they are split
// into those below, at and above its key: the ties, met in input order,
// then stand in order at once. Other words go to std::sort.
void sortWords(std::uint64_t* w, int n, std::uint64_t* scratch) {
    while (n > ShortRun) {
        const std::uint64_t middle = keyBits(w[n / 2]);
        int sampledTies = 0;
        for (int i = 0; i < n; i += n / 8) sampledTies += keyBits(w[i]) == middle;
        if (sampledTies < 4) {  // fewer than half of some eight
            std::sort(w, w + n);
            return;
        }
        int below = 0;  // in place at the front
        int at = 0;     // at the front of Scratch
        int above = n;  // at the back of Scratch, backwards
        for (int i = 0; i < n; ++i) {
            const std::uint64_t word = w[i];
            if (keyBits(word) < middle) w[below++] = word;
            else if (keyBits(word) == middle) scratch[at++] = word;
            else scratch[--above] = word;
        }
        std::copy(scratch, scratch + at, w + below);
        std::reverse_copy(scratch + above, scratch + n, w + above);  // back in input order
        sortWords(w, below, scratch);
        w += above;
        scratch += above;
        n -= above;
    }
    insertionSort(w, n);
}

// Words From into To in order: one counting pass by the bits below those
// that all words share, then the words put in order within their buckets;
// From is scratch once they are spread.
// Every word of a bucket is below every word of the next, so an insertion
// sort over the buckets between two full ones moves words only within
// their buckets; a full one is sorted on its own.
std::uint64_t* spreadWords(std::uint64_t* from, std::uint64_t* to, int n, WordRange range) {
    static std::uint16_t start[Buckets + 1];
    static std::uint16_t full[Buckets];
    static_assert(MaxItems < 1 << 16);
    const int widthOfN = static_cast<int>(std::bit_width(static_cast<unsigned>(n)));
    const int bits = std::clamp(widthOfN - 1, 4, BucketBits);
    const int buckets = 1 << bits;
    const int widthOfRange = static_cast<int>(std::bit_width(range.highest - range.lowest));
    const int shift = std::max(0, widthOfRange - bits);
    auto bucketOf = [lowest = range.lowest, shift](std::uint64_t word) {
        return static_cast<std::size_t>((word - lowest) >> shift);
    };
    std::fill(start, start + buckets + 1, std::uint16_t{0});
    for (int i = 0; i < n; ++i) ++start[bucketOf(from[i]) + 1];
    int fullCount = 0;
    for (int b = 0; b < buckets; ++b) {
        if (start[b + 1] > ShortRun) full[fullCount++] = static_cast<std::uint16_t>(b);
        start[b + 1] = static_cast<std::uint16_t>(start[b + 1] + start[b]);
    }
    for (int i = 0; i < n; ++i) to[start[bucketOf(from[i])]++] = from[i];
    // Each start now holds the end of its bucket, and so the start of the next.
    int sorted = 0;  // To is in order up to here
    for (int i = 0; i < fullCount; ++i) {
        const int b = full[i];
        const int begin = b == 0 ? 0 : start[b - 1];
        insertionSort(to + sorted, begin - sorted);
        sortWords(to + begin, start[b] - begin, from + begin);
        sorted = start[b];
    }
    insertionSort(to + sorted, n - sorted);
    return to;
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

// Words standing in this many runs or fewer, each in order or with its
// keys never rising, are put in order by merging the runs.
constexpr int MergedRuns = 4;

// Words in order when they stand in a few runs: the falling runs turned,
// then the runs merged through Scratch. False when they stand in more,
// and then some short runs may have been turned, which leaves them to be
// sorted as before.
bool orderedCheaply(std::uint64_t* w, int n, std::uint64_t* scratch) {
    int ends[MergedRuns];
    int runs = 0;
    for (int i = 0; i < n; ++runs) {
        if (runs == MergedRuns) return false;
        int j = i + 1;
        if (j < n && w[j] > w[i]) {
            while (j < n && w[j] > w[j - 1]) ++j;
        } else {
            while (j < n && keyBits(w[j]) <= keyBits(w[j - 1])) ++j;
            reverseIntoOrder(w + i, j - i);
        }
        ends[runs] = j;
        i = j;
    }
    for (int r = 1; r < runs; ++r) {
        std::merge(w, w + ends[r - 1], w + ends[r - 1], w + ends[r], scratch);
        std::copy(scratch, scratch + ends[r], w);
    }
    return true;
}

WordRange rangeOf(const std::uint64_t* w, int n) {
    WordRange range = {.lowest = ~std::uint64_t{0}, .highest = 0};
    for (int i = 0; i < n; ++i) {
        range.lowest = std::min(range.lowest, w[i]);
        range.highest = std::max(range.highest, w[i]);
    }
    return range;
}

// The words of a run, in place, into order.
void orderWords(const TableSort& s, std::uint64_t* w, int n) {
    std::uint64_t* const scratch = s.spare + (w - s.sorted);
    if (n <= ShortRun) {
        insertionSort(w, n);
    } else if (orderedCheaply(w, n, scratch)) {
    } else if (n < SpreadRun) {
        sortWords(w, n, scratch);
    } else {
        spreadWords(w, scratch, n, rangeOf(w, n));
        std::copy(scratch, scratch + n, w);
    }
}

// The words of the entries at the positions W holds, for their key bytes
// from offset From on.
void wordsFrom(const TableSort& s, std::uint64_t* w, int n, int from) {
    for (int i = 0; i < n; ++i) {
        const int position = positionOf(w[i]);
        w[i] = wordOf(keyAt(s, position), s.order, position, from);
    }
}

std::uint64_t eightBytes(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// True when the first Limit bytes at A and at B are the same.
inline bool sameStart(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    // 8 to 16 bytes, the usual shared start, as two loads that may overlap.
    if (limit >= 8 && limit <= 16) {
        return eightBytes(a) == eightBytes(b) &&
               eightBytes(a + limit - 8) == eightBytes(b + limit - 8);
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

// The place of the first differing byte within eight that differ.
inline int firstDifference(std::uint64_t x) {
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(x) / 8;
    else return std::countl_zero(x) / 8;
}

// The same, sixteen bytes at a time, for long stretches that agree.
inline int sameCodes(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int same = 0;
    for (; same + 16 <= limit; same += 16) {
        const std::uint64_t x = eightBytes(a + same) ^ eightBytes(b + same);
        const std::uint64_t y = eightBytes(a + same + 8) ^ eightBytes(b + same + 8);
        if ((x | y) == 0) continue;
        return same + (x != 0 ? firstDifference(x) : 8 + firstDifference(y));
    }
    if (same + 8 < limit) {
        const std::uint64_t x = eightBytes(a + same) ^ eightBytes(b + same);
        if (x != 0) return same + firstDifference(x);
        same += 8;
    }
    if (limit >= 8) {
        // The last eight bytes, overlapping those known to be the same.
        const std::uint64_t x = eightBytes(a + limit - 8) ^ eightBytes(b + limit - 8);
        return x == 0 ? limit : limit - 8 + firstDifference(x);
    }
    while (same < limit && a[same] == b[same]) ++same;
    return same;
}

// How many of the first Limit bytes at A and at B have the same ranks.
inline int sameRanks(const std::uint8_t* a, const std::uint8_t* b, int limit,
                     const KeyOrder& order) {
    int same = sameCodes(a, b, limit);
    if (order.ranksAreCodes) return same;
    const std::uint8_t* const ranks = order.ranks;
    while (same < limit && ranks[a[same]] == ranks[b[same]]) {
        ++same;
        same += sameCodes(a + same, b + same, limit - same);
    }
    return same;
}

// How far the keys of the entries at the positions Position(0) to
// Position(n - 1) agree byte for byte from their first byte on. An entry
// without a key ends the search, since it orders before all others
// whatever their bytes.
template <typename PositionAt>
inline SharedBytes sharedStart(const TableSort& s, int n, PositionAt positionAt) {
    const TextView first = keyAt(s, positionAt(0));
    int end = first.chars ? first.length : 0;
    int longest = first.length;
    int i = 1;
    for (; i < n && end > 0; ++i) {
        const TextView key = keyAt(s, positionAt(i));
        if (!key.chars) return {.end = 0, .identical = false};
        longest = std::max<int>(longest, key.length);
        end = sameBytes(key.chars, first.chars, std::min<int>(end, key.length));
    }
    return {.end = end, .identical = first.chars && i >= n && longest == end};
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int from, int part);

// Entries whose keys agree before offset From in this part, with their
// words for the bytes from there on made, into order.
void settleFrom(const TableSort& s, std::uint64_t* w, int n, int from, int part) {
    orderWords(s, w, n);
    settleTies(s, w, n, from, part);
}

// The same, the words still to be made.
void sortFrom(const TableSort& s, std::uint64_t* w, int n, int from, int part) {
    wordsFrom(s, w, n, from);
    settleFrom(s, w, n, from, part);
}

// Entries whose keys are equal in this part go on by their next part:
// from the first byte in which those keys differ, or on to the part after
// it when they are the same too.
void nextPart(const TableSort& s, std::uint64_t* w, int n, int part) {
    auto positionAt = [w](int i) { return positionOf(w[i]); };
    SharedBytes shared;
    do {
        if (++part >= s.keys.parts) return;
        for (int i = 0; i < n; ++i) {
            std::uint32_t& cursor = Cursors[positionOf(w[i])];
            cursor = s.keys.next(s.keys.context, cursor);
        }
        shared = sharedStart(s, n, positionAt);
    } while (shared.identical);
    sortFrom(s, w, n, shared.end, part);
}

// The class of Key against Ref, where both hold the same From bytes; no
// key at all, which only a split of the whole table from its first byte
// meets, is in the first class with the empty keys.
int classAgainst(TextView key, TextView ref, int from, const KeyOrder& order) {
    if (!key.chars) return order.direction < 0 ? 2 * EqualClass : 0;
    const int limit = std::min(key.length, ref.length) - from;
    const int same = sameRanks(key.chars + from, ref.chars + from, limit, order);
    bool below;
    if (same == limit) {
        if (key.length == ref.length) return EqualClass;
        below = key.length < ref.length;  // a proper prefix orders first
    } else {
        below = order.ranks[key.chars[from + same]] < order.ranks[ref.chars[from + same]];
    }
    if (order.direction < 0) below = !below;
    return below ? same : 2 * EqualClass - same;
}

int sharedInClass(int c) { return c < EqualClass ? c : 2 * EqualClass - c; }

// How many of the run's keys are looked at to choose how to settle it.
constexpr int Samples = 16;

// True when most of some of a run's keys share a chunk or more with Ref
// from offset From on, where all of them agree before From: then words
// of the next chunk would tie again, and a split settles them sooner.
template <typename PositionAt>
bool keysNest(const TableSort& s, int n, int from, TextView ref, PositionAt positionAt) {
    const int step = std::max(1, n / Samples);
    int sampled = 0;
    int nested = 0;
    for (int i = 0; i < n; i += step) {
        const TextView key = keyAt(s, positionAt(i));
        const int limit = std::min<int>(std::min(key.length, ref.length) - from, ChunkBytes);
        const bool full = limit == ChunkBytes;
        nested += full && sameRanks(key.chars + from, ref.chars + from, limit, s.order) == limit;
        ++sampled;
    }
    return 2 * nested > sampled;
}

// The longest of some of a run's keys: a reference for a split. Where keys
// nest, as x, xx, xxx do, it lies deep in the nest.
template <typename PositionAt>
TextView longestKey(const TableSort& s, int n, PositionAt positionAt) {
    const int step = std::max(1, n / Samples);
    TextView longest = keyAt(s, positionAt(0));
    for (int i = step; i < n; i += step) {
        const TextView key = keyAt(s, positionAt(i));
        if (key.length > longest.length) longest = key;
    }
    return longest;
}

// The one of some of a run's keys, which agree before offset From, that
// shares the most bytes from there on with the others: a better reference
// where keys nest in several ways, as lines of many indents do, and worth
// its cost in a long run.
template <typename PositionAt>
TextView centralKey(const TableSort& s, int n, int from, PositionAt positionAt) {
    const int step = std::max(1, n / Samples);
    TextView samples[Samples + 1];
    int count = 0;
    for (int i = 0; i < n && count <= Samples; i += step) {
        samples[count++] = keyAt(s, positionAt(i));
    }
    int best = 0;
    int most = -1;
    for (int a = 0; a < count; ++a) {
        if (samples[a].length <= from) continue;
        int shared = 0;
        for (int b = 0; b < count; ++b) {
            const int limit = std::min(samples[a].length, samples[b].length) - from;
            if (b == a || limit <= 0) continue;
            shared += sameRanks(samples[a].chars + from, samples[b].chars + from, limit, s.order);
        }
        if (shared > most) {
            most = shared;
            best = a;
        }
    }
    return samples[best];
}

// A reference for a split of a run whose keys nest, or a view that points
// nowhere when they do not: a split then gains nothing over the next words.
template <typename PositionAt>
TextView referenceKey(const TableSort& s, int n, int from, PositionAt positionAt) {
    const TextView longest = longestKey(s, n, positionAt);
    if (!keysNest(s, n, from, longest, positionAt)) return TextView();
    return n >= CentralRun ? centralKey(s, n, from, positionAt) : longest;
}

// A long run whose keys agree before offset From in this part, split by
// the first byte from there on in which each key differs from Ref, one of
// them. Keys below it order by how many bytes they share with it, fewer
// first, and those above it the other way, so the classes stand in order
// at once. The keys of a class agree up to where they leave the reference
// and go on from there; those equal to it go on by the next part. Every
// key is read once from From on.
void splitRun(const TableSort& s, std::uint64_t* w, int n, int from, int part, TextView ref) {
    static std::uint16_t start[Classes + 1];
    int most = -1;  // the most bytes a key not equal to the reference shares with it
    for (int i = 0; i < n; ++i) {
        const int position = positionOf(w[i]);
        const TextView key = keyAt(s, position);
        const int c = classAgainst(key, ref, from, s.order);
        ClassOf[position] = static_cast<std::uint16_t>(c);
        if (c == EqualClass) continue;
        // The word its class goes on by, made while the key is at hand.
        most = std::max(most, sharedInClass(c));
        w[i] = wordOf(key, s.order, position, from + sharedInClass(c));
    }
    if (most < 0) {  // every key is the reference's
        nextPart(s, w, n, part);
        return;
    }
    // The classes renumbered without gaps: 0 to Most below, Equal, then
    // above, from Most bytes shared down to none.
    const int equal = most + 1;
    const int classes = 2 * equal + 1;
    std::fill(start, start + classes + 1, std::uint16_t{0});
    for (int i = 0; i < n; ++i) {
        std::uint16_t& c = ClassOf[positionOf(w[i])];
        if (c == EqualClass) c = static_cast<std::uint16_t>(equal);
        else if (c > EqualClass) c = static_cast<std::uint16_t>(2 * equal - sharedInClass(c));
        ++start[c + 1];
    }
    for (int c = 1; c < classes; ++c) {
        start[c] = static_cast<std::uint16_t>(start[c] + start[c - 1]);
    }
    std::uint64_t* const scratch = s.spare + (w - s.sorted);
    for (int i = 0; i < n; ++i) scratch[start[ClassOf[positionOf(w[i])]]++] = w[i];
    std::copy(scratch, scratch + n, w);
    // Classes stand together, in order and each in input order. A class is
    // told by its positions' ClassOf, which only the runs inside that class
    // overwrite.
    for (int begin = 0; begin < n;) {
        const int c = ClassOf[positionOf(w[begin])];
        int end = begin + 1;
        while (end < n && ClassOf[positionOf(w[end])] == c) ++end;
        if (end - begin > 1 && c == equal) {
            nextPart(s, w + begin, end - begin, part);
        } else if (end - begin > 1) {
            settleFrom(s, w + begin, end - begin, from + (c < equal ? c : 2 * equal - c), part);
        }
        begin = end;
    }
}

// A run of words whose key bits tie for the six bytes from offset From on:
// keys that end there are equal in this part; the others go on from the
// next byte: six bytes at a time, or a long run whose keys nest split.
void settleRun(const TableSort& s, std::uint64_t* w, int n, int from, int part) {
    const std::uint64_t length = lengthField(s, w[0]);
    if (length == NoKey) return;  // none has this part, nor any later one
    if (length != FullChunk) {
        nextPart(s, w, n, part);
        return;
    }
    from += ChunkBytes;
    if (n > ShortRun) {
        const TextView ref = referenceKey(s, n, from, [w](int i) { return positionOf(w[i]); });
        if (ref.chars) {
            splitRun(s, w, n, from, part, ref);
            return;
        }
    }
    sortFrom(s, w, n, from, part);
}

void settleTies(const TableSort& s, std::uint64_t* w, int n, int from, int part) {
    std::uint64_t* const end = w + n;
    for (std::uint64_t* p = w + 1; p < end; ++p) {
        if (!tie(p[-1], *p)) continue;  // the usual case: neighbours differ
        std::uint64_t* const first = p - 1;
        std::uint64_t* to = p + 1;
        while (to < end && tie(*first, *to)) ++to;
        settleRun(s, first, static_cast<int>(to - first), from, part);
        if (to == end) break;
        p = to;  // differs from the run; the next pair starts with it
    }
}

// The words of the whole table into Words, for the key bytes from offset
// From on; Cursors are the keys' first parts.
WordRange firstWords(const std::uint32_t* cursors, int n, const KeyOrder& order, EntryKeys keys,
                     int from) {
    WordRange range = {.lowest = ~std::uint64_t{0}, .highest = 0};
    for (int i = 0; i < n; ++i) {
        const std::uint64_t word = wordOf(keys.of(keys.context, cursors[i]), order, i, from);
        Words[i] = word;
        range.lowest = std::min(range.lowest, word);
        range.highest = std::max(range.highest, word);
    }
    return range;
}

// The entries of Table in the order of the sorted words, through the
// words themselves.
void putInPlaces(ItemTable& table, std::uint64_t* sorted) {
    const int n = table.count;
    for (int i = 0; i < n; ++i) sorted[i] = table.entries[positionOf(sorted[i])];
    for (int i = 0; i < n; ++i) table.entries[i] = static_cast<std::uint32_t>(sorted[i]);
}

}  // namespace

void sortTable(ItemTable& table, const KeyOrder& order, EntryKeys keys) {
    const int n = table.count;
    if (n < 2) return;
    TableSort s = {
        .cursors = table.entries, .sorted = Words, .spare = Spread, .order = order, .keys = keys};
    if (keys.start || keys.parts > 1) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t entry = table.entries[i];
            Cursors[i] = keys.start ? keys.start(keys.context, entry) : entry;
        }
        s.cursors = Cursors;
    }
    // The whole table is one run whose keys tie before their first byte;
    // the first word of each goes on behind the bytes they all share.
    const SharedBytes shared = sharedStart(s, n, [](int i) { return i; });
    if (shared.identical) {
        // Every key is the same: the input order stands, unless the key
        // has more parts.
        if (keys.parts < 2) return;
        for (int i = 0; i < n; ++i) Words[i] = static_cast<std::uint64_t>(i);
        nextPart(s, Words, n, 0);
        putInPlaces(table, Words);
        return;
    }
    const int from = shared.end;
    if (n > ShortRun) {
        // A table whose keys nest is split at once, without words first.
        const TextView ref = referenceKey(s, n, from, [](int i) { return i; });
        if (ref.chars) {
            for (int i = 0; i < n; ++i) Words[i] = static_cast<std::uint64_t>(i);
            splitRun(s, Words, n, from, 0, ref);
            putInPlaces(table, Words);
            return;
        }
    }
    const WordRange range = firstWords(s.cursors, n, order, keys, from);
    if (!orderedCheaply(Words, n, Spread)) {
        s.sorted = spreadWords(Words, Spread, n, range);
        s.spare = Words;
    }
    settleTies(s, s.sorted, n, from, 0);
    putInPlaces(table, s.sorted);
}

}  // namespace textlib
