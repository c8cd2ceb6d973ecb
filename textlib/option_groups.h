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

// Reads the program's key definition from the front of the rest of the
// argument behind a K; sets RunStatus to StatusUsage on an error.
using KeyOptionReader = void (*)(BoundedString& rest);

// Walks one argument (upper-cased, beginning with '/') group by group,
// stopping at the first error. K reads the program's key definition; D
// descending, I ignore case, L lexical and H help to the output are the
// letters both sorters share; any other letter is a usage error.
void parseOptionGroups(BoundedString& s, ColumnKey& key, KeyOptionReader readKey);
// Consumes the digits at the front of S; their value modulo 65536.
std::uint16_t parseNumber(BoundedString& s);
// Removes the first character of S, if any.
void dropFirstChar(BoundedString& s);

}  // namespace textlib
