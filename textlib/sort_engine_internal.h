// What the three files of the sort share: the layout of a sort word, one
// sort's arguments, and what each file offers the ones above it. Calls go
// one way: sort_engine.cpp (sortTable) calls sort_ties.cpp and
// sort_words.cpp, sort_ties.cpp calls sort_words.cpp, and sort_words.cpp
// calls neither.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "sort_engine.h"

namespace textlib::sorting {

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

// Per position, the cursor of the key part being sorted by, when the
// program gives a first cursor of its own or the key has several parts:
// sortTable sets the first parts, nextPart moves a run on to the next.
extern std::uint32_t Cursors[MaxItems];

inline int positionOf(std::uint64_t word) { return static_cast<int>(word & PositionMask); }

inline std::uint64_t keyBits(std::uint64_t word) { return word >> PositionBits; }

inline TextView keyAt(const TableSort& s, int position) {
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

inline bool tie(std::uint64_t a, std::uint64_t b) { return keyBits(a ^ b) == 0; }

// ---- From sort_words.cpp: words as integers --------------------------------

// Words From into To in order, by one counting pass over Range, the span
// of their values; From is scratch once they are spread. Returns To.
std::uint64_t* spreadWords(std::uint64_t* from, std::uint64_t* to, int n, WordRange range);
// Words in order when they stand in a few runs, each in order or falling;
// false when they stand in more, and they are then to be sorted still.
bool orderedCheaply(std::uint64_t* w, int n, std::uint64_t* scratch);
// The words of a run, in place, into order.
void orderWords(const TableSort& s, std::uint64_t* w, int n);
// The words of the entries at the positions W holds, for their key bytes
// from offset From on.
void wordsFrom(const TableSort& s, std::uint64_t* w, int n, int from);

// ---- From sort_ties.cpp: ties settled by the key bytes ---------------------

// How far every key of the table agrees from its first byte on, the
// entries taken in table order.
SharedBytes tableSharedStart(const TableSort& s, int n);
// A reference for a split of the whole table, whose keys agree before
// offset From, or a view that points nowhere when its keys do not nest.
TextView tableReference(const TableSort& s, int n, int from);
// Words in order whose keys agree before offset From in this part: each run
// of tied words settled by the key bytes behind those the words hold.
void settleTies(const TableSort& s, std::uint64_t* w, int n, int from, int part);
// Entries whose keys are equal in this part, ordered by their next parts.
void nextPart(const TableSort& s, std::uint64_t* w, int n, int part);
// A run whose keys agree before offset From in this part, split by the
// first byte in which each key differs from Ref, and settled.
void splitRun(const TableSort& s, std::uint64_t* w, int n, int from, int part, TextView ref);

}  // namespace textlib::sorting
