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

// The paragraph's first key line, or NoLine when it has none.
ParagraphLine firstKeyLine(ParagraphLine head, const KeySpec& key) {
    if (key.lineCount <= 0) return NoLine;
    for (int skip = 1; skip < key.firstLine && head != NoLine; ++skip) head = nextLine(head);
    return head;
}

// The sort words come from the first key line; a paragraph without one has
// no key and orders before every paragraph that has it.
TextView firstKeyOf(const void* order, std::uint32_t head) {
    const KeySpec& key = static_cast<const ParagraphOrder*>(order)->key;
    const ParagraphLine line = firstKeyLine(head, key);
    return line == NoLine ? TextView() : keyColumns(lineText(line), key);
}

// The key most runs sort by: the whole first line, which every paragraph has.
TextView wholeFirstLine(const void*, std::uint32_t head) { return lineText(head); }

bool keyIsWholeFirstLine(const KeySpec& key) {
    return key.firstLine <= 1 && key.lineCount > 0 && key.firstColumn <= 1 && key.columnCount == 255;
}

int compareEqualFirstKeys(const void* order, std::uint32_t a, std::uint32_t b) {
    return compareParagraphs(a, b, *static_cast<const ParagraphOrder*>(order));
}

}  // namespace

ParagraphOrder paragraphOrder(const KeySpec& key) { return {.key = key, .order = keyOrder(key)}; }

int compareParagraphs(ParagraphLine a, ParagraphLine b, const ParagraphOrder& order) {
    const KeySpec& key = order.key;
    for (int skip = 1; skip < key.firstLine && (a != NoLine || b != NoLine); ++skip) {
        a = advance(a);
        b = advance(b);
    }
    int k = 0;
    int result = 0;
    while (k < key.lineCount && result == 0 && a != NoLine && b != NoLine) {
        ++k;
        result = order.order.compare(keyColumns(lineText(a), key), keyColumns(lineText(b), key));
        a = nextLine(a);
        b = nextLine(b);
    }
    if (k < key.lineCount && result == 0) {
        if (a == NoLine && b != NoLine) result = -1;
        else if (b == NoLine && a != NoLine) result = 1;
    }
    return result * key.direction;
}

void orderParagraphs() {
    const ParagraphOrder order = paragraphOrder(Key);
    // With one key line, equal first key lines make equal paragraphs; with
    // more, the later lines settle them.
    EqualKeysOrder laterLines;
    if (Key.lineCount > 1) laterLines = {.compare = compareEqualFirstKeys, .context = &order};
    const EntryKeys keys = {.of = keyIsWholeFirstLine(Key) ? wholeFirstLine : firstKeyOf, .context = &order};
    sortTable(ParagraphTable, order.order, keys, laterLines);
}

}  // namespace karvelin
