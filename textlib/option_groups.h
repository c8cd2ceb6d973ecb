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

// Where readOptionLetters stopped.
enum class OptionStop : std::uint8_t {
    End,            // the argument is used up
    KeyDefinition,  // behind a K: the program's key definition is next
    Error,          // a usage error
};

// Reads one argument (upper-cased, beginning with '/') group by group into
// Key and Help. D descending, I ignore case, L lexical and H help to
// the output are the letters both sorters share. It stops behind a K, so
// that the caller reads its key definition from the front of S and then
// calls again for the rest; any other letter is a usage error.
OptionStop readOptionLetters(BoundedString& s, ColumnKey& key, bool& help);

// Reads one argument (upper-cased, beginning with '/') whole: the shared
// letters into Key and Help, and each key definition behind a K through
// ReadKeyDefinition, which reads it from the front of S and is false on an
// error. True when the argument was used up without a usage error.
bool readOptionGroup(BoundedString& s, ColumnKey& key, bool& help,
                     bool (*readKeyDefinition)(BoundedString& s));

// How a program takes the numbers of a range: Read turns the typed digits
// (their value modulo 65536) into a number, Keep turns a number into what
// the range holds.
struct NumberRule {
    std::int16_t (*read)(std::uint16_t typed);
    std::int16_t (*keep)(std::int16_t value);
};

// A first value and a count, as a range states them.
struct Range {
    std::int16_t first;
    std::int16_t count;
};

// Reads "[v1][,v2]" or "[v1][,+v2]" from the front of S into Range: v1 is
// the first value, +v2 the count, v2 the last value (count v2 - first + 1,
// an error when negative). What is not stated keeps its value. False on a
// usage error, with what was read up to it kept.
bool readRange(BoundedString& s, Range& range, const NumberRule& rule);

// Consumes the digits at the front of S; their value modulo 65536.
std::uint16_t parseNumber(BoundedString& s);

}  // namespace textlib
