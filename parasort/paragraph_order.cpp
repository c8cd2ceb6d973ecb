#include "paragraph_order.h"

#include "insertion_sort.h"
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

static_assert(MaxParagraphs <= MaxItems);

void orderParagraphs() {
    insertionSort(ParagraphTable.head, ParagraphTable.count,
                  [](ParagraphLine placed, ParagraphLine inserted) { return compareParagraphs(placed, inserted); });
}

}  // namespace karvelin
