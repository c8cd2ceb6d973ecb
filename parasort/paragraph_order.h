// The paragraph sorter's key, its comparison of two paragraphs and its
// sort. The key is a range of lines of each paragraph and a range of
// columns of each of those lines.
#pragma once

#include <cstdint>

#include "paragraph_store.h"
#include "sort_key.h"

namespace karvelin {

struct KeySpec : textlib::ColumnKey {
    std::int16_t firstLine;  // 1 or less means the first line
    std::int16_t lineCount;  // 0 or less compares nothing
};

extern KeySpec Key;

// The whole first line of each paragraph, exact, ascending.
void setKeyDefaults();

// A key together with the order its options chose, chosen once per sort.
struct ParagraphOrder {
    KeySpec key;
    textlib::KeyOrder order;
};
ParagraphOrder paragraphOrder(const KeySpec& key);

// Negative when paragraph A goes before paragraph B, the direction applied.
// Key lines are compared pair by pair; a paragraph that runs out of key lines
// first, all compared keys being equal, orders first (ascending).
int compareParagraphs(ParagraphLine a, ParagraphLine b, const ParagraphOrder& order);
// Sorts the table stably: paragraphs that compare equal keep their input
// order, in both directions.
void orderParagraphs();

}  // namespace karvelin
