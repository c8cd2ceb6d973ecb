// Further operations on short strings: appending and padding, searching,
// case and blank handling, splitting, reversal and conversion from C text.
// Like the basic operations they keep no state, allocate nothing, never fail
// and never write beyond a capacity of 255; codes 128..255 are never folded
// and CR is never a blank.
#pragma once

#include "bounded_string.h"

namespace textlib {

// Adds C at the end unless S already holds 255 characters.
void appendChar(BoundedString& s, std::uint8_t c);
// Adds the first min(n, |Src|) characters of Src, as many as fit in 255.
void appendChars(BoundedString& dest, TextView src, std::uint8_t n);
// Appends Fill until S holds Length characters; a longer S is never cut.
void padToLength(BoundedString& s, std::uint8_t fill, std::uint8_t length);
// Replaces the character at Index; Index 0 or beyond the end changes nothing.
void setCharAt(BoundedString& s, std::uint8_t c, std::uint8_t index);

// Positions count from 1; 0 means not found.
// First position of C in S.
std::int16_t findChar(TextView s, std::uint8_t c);
// Last position of C in S.
std::int16_t findLastChar(TextView s, std::uint8_t c);
// First position of C in S with a..z and A..Z counted as one.
std::int16_t findCharIgnoreCase(TextView s, std::uint8_t c);
// Where the last occurrence of Pattern in Text begins; an empty Pattern
// gives 0.
std::int16_t findLastSubstring(TextView text, TextView pattern);

// Folds A..Z to a..z; nothing else changes.
void lowerCase(BoundedString& s);
// Deletes every blank wherever it stands.
void removeBlanks(BoundedString& s);
// Deletes the blanks at the start of S.
void trimLeadingBlanks(BoundedString& s);
// Word receives the first blank-delimited word of S; S keeps what follows
// it, starting with the blank that ended it. A string of blanks leaves both
// empty.
void splitFirstWord(BoundedString& word, BoundedString& s);
// Reverses the order of the characters.
void reverseString(BoundedString& s);
// Dest receives the codes before the first 0 at P, at most 254 of them;
// no more than 255 codes at P are read, and a null P gives an empty string.
void stringFromZeroTerminated(BoundedString& dest, const char* p);

}  // namespace textlib
