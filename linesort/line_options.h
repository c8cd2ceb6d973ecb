// The line sorter's options and help text.
//
//   /K[c1][,c2]   key from column c1 to column c2
//   /K[c1][,+c2]  key of c2 columns from column c1
//   /D /I /L /H   descending, ignore case, lexical, help to the output
//
// Letters may stand together (/DI) or in groups (/D/I). Numbers are taken
// modulo 255, so an explicit 255 means 0. Any error makes the run a usage run,
// which ends in the help text.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "option_groups.h"

namespace mirodane {

// Takes one argument (upper-cased, beginning with '/') apart into the key
// and the help routing; StatusUsage on an error, else StatusOk.
std::int16_t parseOptionGroup(textlib::BoundedString& s);
// Reads the column range at the front of S, behind the K, into the key;
// false on an error.
bool parseKeyOption(textlib::BoundedString& s);
// The nine help lines, to the report stream.
void showHelp();

}  // namespace mirodane
