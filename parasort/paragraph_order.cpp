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
    for (int i = 2; i <= ParagraphTable.count; ++i) {
        ParagraphLine x = head[i - 1];
        int lo = 1;
        int hi = i - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            if (compareParagraphs(head[mid - 1], x) > 0) hi = mid - 1;
            else lo = mid + 1;
        }
        if (lo < i) {
            std::memmove(&head[lo], &head[lo - 1], static_cast<std::size_t>(i - lo) * sizeof head[0]);
            head[lo - 1] = x;
        }
    }
}

}  // namespace karvelin
