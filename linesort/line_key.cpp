#include "line_key.h"

#include "string_ops.h"

namespace mirodane {

KeySpec Key;

void setKeyDefaults() { Key = KeySpec{1, 255, +1, false, false}; }

textlib::TextView lineKey(textlib::TextView line) {
    return textlib::substringView(line, Key.firstColumn, Key.columnCount);
}

std::int16_t compareKeys(textlib::TextView a, textlib::TextView b) {
    // The lexical order folds case by itself. Folding both keys to upper case
    // and comparing them exactly orders as the case-insensitive comparison
    // does, without copying the keys.
    if (Key.lexical) return textlib::compareLexical(a, b);
    if (Key.ignoreCase) return textlib::compareIgnoreCase(a, b);
    return textlib::compareExact(a, b);
}

}  // namespace mirodane
