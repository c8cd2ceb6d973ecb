#include "paragraph_order.h"

#include "sort_engine.h"

namespace karvelin {

using namespace textlib;

KeySpec Key;

void setKeyDefaults() {
    static_cast<ColumnKey&>(Key) = DefaultColumnKey;
    Key.firstLine = 1;
    Key.lineCount = 1;
}

namespace {

ParagraphLine advance(ParagraphLine line) { return line == NoLine ? NoLine : nextLine(line); }

TextView keyOf(ParagraphLine line) { return keyColumns(lineText(line), Key); }

// The paragraph's first key line, or NoLine when it has none.
ParagraphLine firstKeyLine(ParagraphLine head) {
    if (Key.lineCount <= 0) return NoLine;
    for (int skip = 1; skip < Key.firstLine && head != NoLine; ++skip) head = nextLine(head);
    return head;
}

// The sort words come from the first key line; a paragraph without one has
// no key and orders before every paragraph that has it.
TextView sortKeyOf(ParagraphLine head) {
    ParagraphLine line = firstKeyLine(head);
    return line == NoLine ? TextView() : keyOf(line);
}

}  // namespace

int compareParagraphs(ParagraphLine a, ParagraphLine b) {
    for (int skip = 1; skip < Key.firstLine && (a != NoLine || b != NoLine); ++skip) {
        a = advance(a);
        b = advance(b);
    }
    int k = 0;
    int result = 0;
    while (k < Key.lineCount && result == 0 && a != NoLine && b != NoLine) {
        ++k;
        result = compareKeys(keyOf(a), keyOf(b), Key);
        a = nextLine(a);
        b = nextLine(b);
    }
    if (k < Key.lineCount && result == 0) {
        if (a == NoLine && b != NoLine) result = -1;
        else if (b == NoLine && a != NoLine) result = 1;
    }
    return result * Key.direction;
}

void orderParagraphs() {
    // With one key line, equal first key lines make equal paragraphs; with
    // more, the later lines settle them.
    sortTable(ParagraphTable.entries, ParagraphTable.count, keyOrder(Key), sortKeyOf,
              Key.lineCount > 1 ? compareParagraphs : nullptr);
}

}  // namespace karvelin
