#include "line_key.h"

namespace mirodane {

KeySpec Key;

void setKeyDefaults() { Key = textlib::DefaultColumnKey; }

textlib::TextView lineKey(textlib::TextView line) { return textlib::keyColumns(line, Key); }

std::int16_t compareKeys(textlib::TextView a, textlib::TextView b) { return textlib::compareKeys(a, b, Key); }

}  // namespace mirodane
