/*
 * Builds the two character tables and works on strings stored as a length byte and characters.
 * Reading functions take a TextView by value and may hand back a narrower view of the same
 * characters, so a view is good only while its string stays alive and unchanged. Changing
 * functions edit a BoundedString in place.
 */
#include "bounded_string.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace textlib {

namespace {

// Builds a class table from runs of codes, so the tables read like their
// definitions instead of 256 loose entries.
struct ClassRun {
    int first;
    int last;
    std::uint8_t cls;
};

constexpr std::array<std::uint8_t, 256> buildTable(std::initializer_list<ClassRun> runs) {
    std::array<std::uint8_t, 256> table{};
    for (const ClassRun& run : runs) {
        // The counter is an int so that a run ending at 255 can end; a byte would wrap to 0.
        for (int c = run.first; c <= run.last; ++c) table[static_cast<std::size_t>(c)] = run.cls;
    }
    return table;
}

}  // namespace

const std::array<std::uint8_t, 256> CharClassTable = buildTable({
    {0, 31, '0'},
    {32, 47, '1'},
    {48, 57, '2'},
    {58, 64, '1'},
    {65, 90, '4'},
    {91, 96, '1'},
    {97, 122, '3'},
    {123, 126, '1'},
    {127, 127, '0'},
    {128, 255, ' '},
});

const std::array<std::uint8_t, 256> ScanClassTable = buildTable({
    {0, 8, ' '},
    {9, 13, '0'},
    {14, 31, ' '},
    {32, 32, '0'},
    {33, 47, '1'},
    {48, 55, '2'},
    {56, 57, '3'},
    {58, 64, '1'},
    {65, 70, '3'},
    {71, 96, '1'},
    {97, 102, '3'},
    {103, 126, '1'},
    {127, 255, ' '},
});

TextView textOf(const char* zeroTerminated) {
    std::size_t n = std::strlen(zeroTerminated);
    return TextView(reinterpret_cast<const std::uint8_t*>(zeroTerminated),
                    static_cast<std::uint8_t>(n > MaxStringLength ? MaxStringLength : n));
}

bool isDigit(std::uint8_t c) { return CharClassTable[c] == '2'; }

bool isSeparator(std::uint8_t c) { return ScanClassTable[c] == '0'; }

bool isBlank(std::uint8_t c) { return c == ' ' || (c >= 9 && c <= 12); }

std::uint8_t upperChar(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

// Example: 'b' folds to 'B' (66) of class '4' (52), giving 52 * 256 + 66 = 13378; '5' gives 50 *
// 256 + 53 = 12853 and sorts before it. Code 0xE2 loses its high bit and gets the key of 'b'.
std::uint16_t lexicalKey(std::uint8_t c) {
    std::uint8_t u = upperChar(static_cast<std::uint8_t>(c & 0x7F));
    return static_cast<std::uint16_t>(CharClassTable[u] * 256 + u);
}

// Keys run from 12288 to 13402, so the difference fits 16 bits.
std::int16_t compareLexicalChars(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::int16_t>(lexicalKey(a) - lexicalKey(b));
}

void copyString(BoundedString& dest, TextView src) {
    // Src is a view with its own length, so it may look into dest itself; memmove then copes with
    // the overlap.
    dest.length = src.length;
    // An empty view may point nowhere; there is nothing to move then.
    if (src.length > 0) std::memmove(dest.chars, src.chars, src.length);
}

bool isEmpty(TextView s) { return s.length == 0; }

std::uint8_t charAt(TextView s, std::uint8_t index) {
    std::uint8_t i = index == 0 ? 1 : index;
    return i <= s.length ? s.chars[i - 1] : 0;
}

std::uint8_t takeFirstChar(BoundedString& s) {
    if (s.length == 0) return 0;
    std::uint8_t first = s.chars[0];
    std::memmove(s.chars, s.chars + 1, s.length - 1u);
    --s.length;
    return first;
}

void deleteChars(BoundedString& s, std::uint8_t index, std::uint8_t count) {
    unsigned i = index == 0 ? 1 : index;
    if (count == 0 || i > s.length) return;
    // With length 5, index 2 and count 2, resume is 4: two characters move from position 4 to 2
    // and the length becomes 3. Unsigned arithmetic keeps the sum from wrapping at 256.
    unsigned resume = i + count;  // first position that stays behind the gap
    if (resume > s.length) {
        s.length = static_cast<std::uint8_t>(i - 1);
        return;
    }
    std::memmove(s.chars + (i - 1), s.chars + (resume - 1), s.length + 1u - resume);
    s.length = static_cast<std::uint8_t>(s.length - count);
}

TextView substringView(TextView s, std::uint8_t start, std::uint8_t count) {
    int first = start == 0 ? 1 : start;
    // Signed, because a start beyond the end can make it negative: length 3 and start 5 give -1,
    // an empty view.
    int remaining = s.length + 1 - first;
    if (remaining <= 0) return TextView(s.chars, 0);
    std::uint8_t k = std::min(count, static_cast<std::uint8_t>(remaining));
    return TextView(s.chars + (first - 1), k);
}

void copySubstring(BoundedString& dest, TextView src, std::uint8_t start, std::uint8_t count) {
    copyString(dest, substringView(src, start, count));
}

TextView withoutTrailingBlanks(TextView s) {
    while (s.length > 0 && isBlank(s.chars[s.length - 1])) --s.length;
    return s;
}

// Only the length shrinks; the blanks stay in the array behind it.
void trimTrailingBlanks(BoundedString& s) { s.length = withoutTrailingBlanks(s).length; }

void upperCase(BoundedString& s) {
    for (unsigned i = 0; i < s.length; ++i) s.chars[i] = upperChar(s.chars[i]);
}

}  // namespace textlib
