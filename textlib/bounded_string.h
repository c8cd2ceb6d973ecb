// Short strings of at most 255 characters and the character tables from
// which both sorters build their orders.
//
// A string is a length byte followed by its characters; positions count
// from 1, every code 0..255 may occur and there is no terminator. No
// operation keeps state, allocates memory or fails: every argument value has
// a defined result, and nothing is ever written beyond a string's capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace textlib {

// The most characters a string holds: also the longest line the sorters
// read, and the last column of a key.
constexpr std::uint8_t MaxStringLength = 255;

// A string with room for Capacity characters; chars[p - 1] is position p.
template <std::size_t Capacity>
struct BoundedText {
    static_assert(Capacity >= 1 && Capacity <= MaxStringLength);
    std::uint8_t length = 0;
    std::uint8_t chars[Capacity] = {};
};

using BoundedString = BoundedText<MaxStringLength>;  // the usual string
using ArgumentString = BoundedText<127>;             // a command-line argument

// Read-only sight of the characters of a string, or of a stored record,
// without copying them. Every reading operation takes one.
struct TextView {
    const std::uint8_t* chars = nullptr;
    std::uint8_t length = 0;

    constexpr TextView() = default;
    constexpr TextView(const std::uint8_t* c, std::uint8_t n) : chars(c), length(n) {}
    template <std::size_t C>
    constexpr TextView(const BoundedText<C>& s) : chars(s.chars), length(s.length) {}
};

// A view of a constant text such as a message; texts longer than 255 are cut.
TextView textOf(const char* zeroTerminated);

// ---- Character tables and tests ----------------------------------------

// Class characters: '0' control, '1' punctuation (space included), '2' digit,
// '3' lower-case letter, '4' upper-case letter, ' ' outside 7-bit ASCII.
extern const std::array<std::uint8_t, 256> CharClassTable;
// Class '0' marks the six separators TAB, LF, VT, FF, CR and space; the other
// classes are kept for completeness and read by nobody.
extern const std::array<std::uint8_t, 256> ScanClassTable;

// True for the digits 0 to 9 only.
bool isDigit(std::uint8_t c);
// True for TAB, LF, VT, FF, CR and space only.
bool isSeparator(std::uint8_t c);
// True for space, TAB, LF, VT and FF; CR is not a blank.
bool isBlank(std::uint8_t c);
// a..z become A..Z; every other code is returned unchanged.
std::uint8_t upperChar(std::uint8_t c);
// The key whose numeric order is the lexical order of single characters:
// class of the folded 7-bit code times 256, plus that code.
std::uint16_t lexicalKey(std::uint8_t c);
// lexicalKey(a) - lexicalKey(b): zero only when both reduce to one code.
std::int16_t compareLexicalChars(std::uint8_t a, std::uint8_t b);

// ---- Basic operations ----------------------------------------------------

// Dest receives Src whole.
void copyString(BoundedString& dest, TextView src);
// S becomes empty.
template <std::size_t C>
void clearString(BoundedText<C>& s) {
    s.length = 0;
}
// True when S holds no character.
bool isEmpty(TextView s);
// The character at Index (0 reads as 1); character 0 beyond the end.
std::uint8_t charAt(TextView s, std::uint8_t index);
// Removes and returns the first character; character 0 for an empty S.
std::uint8_t takeFirstChar(BoundedString& s);
// Removes Count characters from Index on (0 reads as 1), or up to the end.
// Count 0 or an Index beyond the end leave S unchanged.
void deleteChars(BoundedString& s, std::uint8_t index, std::uint8_t count);
// Dest receives at most Count characters of Src from Start on (0 reads as
// 1); empty when Start lies beyond Src's end.
void copySubstring(BoundedString& dest, TextView src, std::uint8_t start, std::uint8_t count);
// The part of S that copySubstring would copy, seen in place.
TextView substringView(TextView s, std::uint8_t start, std::uint8_t count);
// Removes the blanks at the end of S; a string of blanks becomes empty.
void trimTrailingBlanks(BoundedString& s);
// S without the blanks at its end, seen in place.
TextView withoutTrailingBlanks(TextView s);
// Folds a..z to A..Z; nothing else changes.
void upperCase(BoundedString& s);

}  // namespace textlib
