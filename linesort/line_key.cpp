/*
 * Holds the sort key and resets it to the shared column default.
 */
#include "line_key.h"

namespace mirodane {

KeySpec Key;

void setKeyDefaults() { Key = textlib::DefaultColumnKey; }

}  // namespace mirodane
