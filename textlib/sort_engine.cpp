// sortTable: the tables of words, the start of the whole table (the bytes
// all its keys share, a table whose keys nest split at once), its first
// words put in order, and the entries put in the order of the words. The
// words are ordered in sort_words.cpp, their ties settled in sort_ties.cpp.
#include "sort_engine.h"

#include <algorithm>

#include "sort_engine_internal.h"

namespace textlib {

namespace sorting {

std::uint32_t Cursors[MaxItems];

}  // namespace sorting

using namespace sorting;

namespace {

std::uint64_t Words[MaxItems];
std::uint64_t Spread[MaxItems];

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
    const SharedBytes shared = tableSharedStart(s, n);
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
        const TextView ref = tableReference(s, n, from);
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
