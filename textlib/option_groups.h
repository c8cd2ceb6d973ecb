// The option arguments both sorters share: '/' followed by one or more
// non-empty groups of letters separated by single '/'. A lone '/', an empty
// group and a '/' at the end are usage errors, as is any letter the program
// does not know. There is no message of its own: a usage run ends in the
// help text.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "sort_key.h"

namespace textlib {

// Called for each option letter with the rest of the argument behind it; it
// may consume a value from the front of the rest, and sets RunStatus to
// StatusUsage on an error.
using OptionLetterAction = void (*)(std::uint8_t letter, BoundedString& rest);

// Walks one argument (upper-cased, beginning with '/') group by group,
// stopping at the first error.
void parseOptionGroups(BoundedString& s, OptionLetterAction act);
// The letters whose meaning both sorters share: D descending, I ignore case,
// L lexical, H help to the output. False for any other letter.
bool applySharedLetter(std::uint8_t letter, ColumnKey& key);
// Consumes the digits at the front of S; their value modulo 65536.
std::uint16_t parseNumber(BoundedString& s);

}  // namespace textlib
