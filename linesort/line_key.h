// The line sorter's key: which columns of a line are compared, and how.
#pragma once

#include <cstdint>

#include "bounded_string.h"

namespace mirodane {

struct KeySpec {
    std::uint8_t firstColumn;  // 0 acts as 1
    std::uint8_t columnCount;
    std::int16_t direction;    // +1 ascending, -1 descending
    bool ignoreCase;           // a..z count as A..Z
    bool lexical;              // control, punctuation, digits, letters
};

extern KeySpec Key;

// Column 1, 255 columns (the whole line), exact, ascending.
void setKeyDefaults();
// The key of a stored line, seen in place: at most columnCount characters
// from firstColumn on, empty where the line is shorter.
textlib::TextView lineKey(textlib::TextView line);
// Orders two keys by the options: negative when A goes first. The direction
// is not applied here.
std::int16_t compareKeys(textlib::TextView a, textlib::TextView b);

}  // namespace mirodane
