#include "string_ops.h"

#include <cstring>

namespace textlib {

namespace {

// A zero-terminated text yields at most this many codes, one fewer than a
// string can hold.
constexpr unsigned ConvertedLength = 254;

std::uint8_t lowerChar(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 32) : c;
}

// Offset of the first character at or after offset Start that is not a
// blank, or S's length when there is none; offsets count from 0.
unsigned skipBlanks(TextView s, unsigned start) {
    while (start < s.length && isBlank(s.chars[start])) ++start;
    return start;
}

// Offset of the first blank at or after offset Start, or S's length.
unsigned skipWord(TextView s, unsigned start) {
    while (start < s.length && !isBlank(s.chars[start])) ++start;
    return start;
}

}  // namespace

void appendChar(BoundedString& s, std::uint8_t c) {
    if (s.length < MaxStringLength) s.chars[s.length++] = c;
}

void appendChars(BoundedString& dest, TextView src, std::uint8_t n) {
    unsigned room = MaxStringLength - dest.length;
    unsigned k = n < src.length ? n : src.length;
    if (k > room) k = room;
    if (k == 0) return;
    std::memmove(dest.chars + dest.length, src.chars, k);
    dest.length = static_cast<std::uint8_t>(dest.length + k);
}

void padToLength(BoundedString& s, std::uint8_t fill, std::uint8_t length) {
    if (s.length >= length) return;
    std::memset(s.chars + s.length, fill, length - s.length);
    s.length = length;
}

void setCharAt(BoundedString& s, std::uint8_t c, std::uint8_t index) {
    if (index >= 1 && index <= s.length) s.chars[index - 1] = c;
}

std::int16_t findChar(TextView s, std::uint8_t c) {
    for (unsigned i = 0; i < s.length; ++i) {
        if (s.chars[i] == c) return static_cast<std::int16_t>(i + 1);
    }
    return 0;
}

std::int16_t findLastChar(TextView s, std::uint8_t c) {
    for (unsigned p = s.length; p >= 1; --p) {
        if (s.chars[p - 1] == c) return static_cast<std::int16_t>(p);
    }
    return 0;
}

std::int16_t findCharIgnoreCase(TextView s, std::uint8_t c) {
    std::uint8_t folded = upperChar(c);
    for (unsigned i = 0; i < s.length; ++i) {
        if (upperChar(s.chars[i]) == folded) return static_cast<std::int16_t>(i + 1);
    }
    return 0;
}

std::int16_t findLastSubstring(TextView text, TextView pattern) {
    if (pattern.length == 0 || text.length < pattern.length) return 0;
    for (unsigned p = text.length - pattern.length + 1u; p >= 1; --p) {
        if (std::memcmp(text.chars + (p - 1), pattern.chars, pattern.length) == 0) {
            return static_cast<std::int16_t>(p);
        }
    }
    return 0;
}

void lowerCase(BoundedString& s) {
    for (unsigned i = 0; i < s.length; ++i) s.chars[i] = lowerChar(s.chars[i]);
}

void removeBlanks(BoundedString& s) {
    unsigned kept = 0;
    for (unsigned i = 0; i < s.length; ++i) {
        if (!isBlank(s.chars[i])) s.chars[kept++] = s.chars[i];
    }
    s.length = static_cast<std::uint8_t>(kept);
}

void trimLeadingBlanks(BoundedString& s) {
    unsigned first = skipBlanks(s, 0);
    std::memmove(s.chars, s.chars + first, s.length - first);
    s.length = static_cast<std::uint8_t>(s.length - first);
}

void splitFirstWord(BoundedString& word, BoundedString& s) {
    unsigned start = skipBlanks(s, 0);
    unsigned end = skipWord(s, start);
    word.length = static_cast<std::uint8_t>(end - start);
    std::memmove(word.chars, s.chars + start, word.length);
    // What follows the word keeps the blank that ended it.
    std::memmove(s.chars, s.chars + end, s.length - end);
    s.length = static_cast<std::uint8_t>(s.length - end);
}

void reverseString(BoundedString& s) {
    for (unsigned i = 0, j = s.length; i + 1 < j; ++i, --j) {
        std::uint8_t c = s.chars[i];
        s.chars[i] = s.chars[j - 1];
        s.chars[j - 1] = c;
    }
}

void stringFromZeroTerminated(BoundedString& dest, const char* p) {
    dest.length = 0;
    if (p == nullptr) return;
    // Look at no more than 255 codes: the text need not be terminated
    // within them, and nothing beyond them may be read.
    unsigned n = 0;
    while (n < MaxStringLength && p[n] != '\0') ++n;
    if (n > ConvertedLength) n = ConvertedLength;
    std::memmove(dest.chars, p, n);
    dest.length = static_cast<std::uint8_t>(n);
}

}  // namespace textlib
