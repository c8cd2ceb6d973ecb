// The paragraph sorter's options and help text.
//
//   /K[lineref][;colref]   key lines and key columns
//      lineref = [l1][,l2] | [l1][,+l2]    first line, last line or count
//      colref  = [c1][,c2] | [c1][,+c2]    first column, last column or count
//   /D /I /L /H            descending, ignore case, lexical, help to the output
//
// Only what a /K states changes. Numbers are signed 16-bit; a first column or
// column count above 255 is an error. Any error makes the run a usage run,
// which ends in the help text.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "option_groups.h"

namespace karvelin {

// Takes one argument (upper-cased, beginning with '/') apart into the key
// and the help routing; StatusUsage on an error, else StatusOk.
std::int16_t parseOptionGroup(textlib::BoundedString& s);
// Reads the lineref and the colref at the front of S, behind the K, into
// the key; false on an error.
bool parseKeyOption(textlib::BoundedString& s);
// The fifteen help lines, to the report stream.
void showHelp();

}  // namespace karvelin
