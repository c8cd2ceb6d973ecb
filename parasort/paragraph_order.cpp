#include "paragraph_order.h"

#include <cstring>

#include "item_arena.h"

namespace karvelin {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() {
    static_cast<ColumnKey&>(Key) = DefaultColumnKey;
    Key.firstLine = 1;
    Key.lineCount = 1;
}

namespace {

ParagraphLine advance(ParagraphLine line) { return line == NoItem ? NoItem : nextLine(line); }

}  // namespace

int compareParagraphs(ParagraphLine a, ParagraphLine b) {
    for (int skip = 1; skip < Key.firstLine && (a != NoItem || b != NoItem); ++skip) {
        a = advance(a);
        b = advance(b);
    }
    int k = 0;
    int result = 0;
    while (k < Key.lineCount && result == 0 && a != NoItem && b != NoItem) {
        ++k;
        result = compareKeys(keyColumns(lineText(a), Key), keyColumns(lineText(b), Key), Key);
        a = nextLine(a);
        b = nextLine(b);
    }
    if (k < Key.lineCount && result == 0) {
        if (a == NoItem && b != NoItem) result = -1;
        else if (b == NoItem && a != NoItem) result = 1;
    }
    return result * Key.direction;
}

void orderParagraphs() {
    ParagraphLine* head = ParagraphTable.head;
    int count = ParagraphTable.count;
    if (count < 2) return;
    // The sort places numbers of table entries in a run with room on both
    // sides, so that each insertion moves the shorter side: the entries in
    // front of the new place down by one, or those behind it up by one.
    std::uint16_t run[2 * MaxParagraphs];
    std::uint16_t* sorted = run + MaxParagraphs;  // sorted[k - 1]: entry number at place k
    sorted[0] = 0;
    for (int i = 2; i <= count; ++i) {
        ParagraphLine x = head[i - 1];
        int lo = 1;
        int hi = i - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (compareParagraphs(head[sorted[mid - 1]], x) > 0) hi = mid - 1;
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
    // The table takes its links in the sorted order, in place, one cycle of
    // the permutation at a time; a placed entry is marked by its own number,
    // so no copy of the table is needed.
    for (int start = 0; start < count; ++start) {
        ParagraphLine first = head[start];
        int k = start;
        while (sorted[k] != start) {
            int from = sorted[k];
            head[k] = head[from];
            sorted[k] = static_cast<std::uint16_t>(k);
            k = from;
        }
        head[k] = first;
        sorted[k] = static_cast<std::uint16_t>(k);
    }
}

}  // namespace karvelin
