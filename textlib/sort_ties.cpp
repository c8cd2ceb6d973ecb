// The settling of ties: words that tie go on by the key bytes behind those
// they hold. Six bytes at a time, or, where the keys of a long run nest in
// long shared stretches, split at once by where each key leaves a reference
// key; keys equal in one part go on by the next part.
#include <algorithm>
#include <bit>
#include <cstring>

#include "sort_engine_internal.h"

namespace textlib::sorting {

namespace {

// A run this long to split takes as its reference the one of some sampled
// keys that shares the most bytes with the others.
constexpr int CentralRun = 512;

// The classes of a split (splitRun): a key below the reference that has
// Same bytes in common with it is in class Same, one above it in class
// 2 * EqualClass - Same, an equal key in EqualClass; descending order
// swaps below and above. Classes in ascending order are keys in order.
constexpr int EqualClass = 256;
constexpr int Classes = 2 * EqualClass + 1;

// The class of each position in the last split that held it.
std::uint16_t ClassOf[MaxItems];

std::uint64_t lengthField(const TableSort& s, std::uint64_t word) {
    std::uint64_t bits = s.order.direction < 0 ? ~keyBits(word) & KeyMask : keyBits(word);
    return bits & LengthMask;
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

}  // namespace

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

SharedBytes tableSharedStart(const TableSort& s, int n) {
    return sharedStart(s, n, [](int i) { return i; });
}

TextView tableReference(const TableSort& s, int n, int from) {
    return referenceKey(s, n, from, [](int i) { return i; });
}

}  // namespace textlib::sorting
