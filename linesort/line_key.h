// The line sorter's key: which columns of a line are compared, and how.
#pragma once

#include "sort_key.h"

namespace mirodane {

using KeySpec = textlib::ColumnKey;

extern KeySpec Key;

// Column 1, 255 columns (the whole line), exact, ascending.
void setKeyDefaults();

}  // namespace mirodane
