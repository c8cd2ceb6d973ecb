// The sort's words as plain integers: a run of them put in order by
// insertion, by a split around a middle word that many tie with, by
// std::sort, by a spread over buckets, or, where they stand in a few runs
// already, by a merge of those runs; and the words made for a run.
#include <algorithm>
#include <bit>

#include "sort_engine_internal.h"

namespace textlib::sorting {

namespace {

// Runs this long are spread over buckets before they are sorted; shorter
// ones, of keys of text that crowd a few buckets, sort faster by std::sort.
constexpr int SpreadRun = 2048;
// A spread uses at most this many buckets, by the bits just below those
// that all words share: a bucket for every one or two words, as more cost
// more to count than they save in sorting.
constexpr int BucketBits = 12;
constexpr int Buckets = 1 << BucketBits;

void insertionSort(std::uint64_t* w, int n) {
    for (int i = 1; i < n; ++i) {
        std::uint64_t x = w[i];
        int j = i;
        for (; j > 0 && w[j - 1] > x; --j) w[j] = w[j - 1];
        w[j] = x;
    }
}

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

WordRange rangeOf(const std::uint64_t* w, int n) {
    WordRange range = {.lowest = ~std::uint64_t{0}, .highest = 0};
    for (int i = 0; i < n; ++i) {
        range.lowest = std::min(range.lowest, w[i]);
        range.highest = std::max(range.highest, w[i]);
    }
    return range;
}

}  // namespace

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

}  // namespace textlib::sorting
