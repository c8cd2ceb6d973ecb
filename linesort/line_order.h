// The line sorter's key and its sort.
#pragma once

#include <cstdint>

#include "sort_key.h"

namespace mirodane {

using KeySpec = textlib::ColumnKey;

extern KeySpec Key;

// Column 1, 255 columns (the whole line), exact, ascending.
void setKeyDefaults();
// Sorts the table stably by the key: lines with equal keys keep their input
// order, in both directions.
void orderLines();

}  // namespace mirodane
