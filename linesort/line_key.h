// The line sorter's key: which columns of a line are compared, and how.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "sort_key.h"

namespace mirodane {

using KeySpec = textlib::ColumnKey;

extern KeySpec Key;

// Column 1, 255 columns (the whole line), exact, ascending.
void setKeyDefaults();
// The key of a stored line under Key, seen in place.
textlib::TextView lineKey(textlib::TextView line);
// Orders two keys under Key: negative when A goes first. The direction is
// not applied here.
std::int16_t compareKeys(textlib::TextView a, textlib::TextView b);

}  // namespace mirodane
