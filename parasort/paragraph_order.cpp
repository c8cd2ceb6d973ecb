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

// A key line's key; a paragraph that has run out of key lines has none,
// and orders before every paragraph that has one.
TextView keyOfLine(const void* order, std::uint32_t line) {
    const KeySpec& key = static_cast<const ParagraphOrder*>(order)->key;
    return line == NoLine ? TextView() : keyColumns(lineText(line), key);
}

TextView wholeKeyLine(const void*, std::uint32_t line) {
    return line == NoLine ? TextView() : lineText(line);
}

std::uint32_t firstKeyLineOf(const void* order, std::uint32_t head) {
    return firstKeyLine(head, static_cast<const ParagraphOrder*>(order)->key);
}

std::uint32_t followingLine(const void*, std::uint32_t line) { return advance(line); }

// The key most runs sort by: the whole first line, which every paragraph has.
TextView wholeFirstLine(const void*, std::uint32_t head) { return lineText(head); }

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
    // Each key line is a part of the key: paragraphs whose first key lines
    // are equal go on by their next ones.
    EntryKeys keys = {.of = wholeFirstLine, .context = &order};
    if (Key.firstLine > 1 || Key.lineCount != 1 || !keyIsWholeLine(Key)) {
        keys = {.of = keyIsWholeLine(Key) ? wholeKeyLine : keyOfLine,
                .context = &order,
                .start = firstKeyLineOf,
                .next = followingLine,
                .parts = Key.lineCount > 1 ? Key.lineCount : 1};
    }
    sortTable(ParagraphTable, order.order, keys);
}

}  // namespace karvelin
