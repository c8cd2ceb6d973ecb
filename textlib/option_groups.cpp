/*
 * Options are parsed by consuming the string from its front, so each function resumes where the
 * last one stopped. readOptionGroup alternates between the shared letters and the caller's key
 * definitions, while readRange uses parseNumber for both of its numbers.
 */
#include "option_groups.h"

namespace textlib {

OptionStop readOptionLetters(BoundedString& s, ColumnKey& key, bool& help) {
    while (!isEmpty(s)) {
        switch (takeFirstChar(s)) {
            case '/':
                // Every group holds at least one letter.
                if (isEmpty(s) || charAt(s, 1) == '/') return OptionStop::Error;
                break;
            case 'K': return OptionStop::KeyDefinition;
            case 'D': key.direction = -1; break;
            case 'I': key.ignoreCase = true; break;
            case 'L': key.lexical = true; break;
            case 'H': help = true; break;
            default: return OptionStop::Error;
        }
    }
    return OptionStop::End;
}

bool readOptionGroup(BoundedString& s, ColumnKey& key, bool& help,
                     bool (*readKeyDefinition)(BoundedString& s)) {
    OptionStop stop = readOptionLetters(s, key, help);
    // A failed definition leaves stop at KeyDefinition, so the result below is false.
    while (stop == OptionStop::KeyDefinition && readKeyDefinition(s)) {
        stop = readOptionLetters(s, key, help);
    }
    return stop == OptionStop::End;
}

bool readRange(BoundedString& s, Range& range, const NumberRule& rule) {
    if (isDigit(charAt(s, 1))) range.first = rule.keep(rule.read(parseNumber(s)));
    if (charAt(s, 1) != ',') return true;
    deleteChars(s, 1, 1);
    const bool isCount = charAt(s, 1) == '+';
    if (isCount) deleteChars(s, 1, 1);
    if (!isDigit(charAt(s, 1))) return false;
    const std::int16_t value = rule.read(parseNumber(s));
    if (isCount) {
        range.count = rule.keep(value);
        return true;
    }
    // Where Read and Keep change nothing, first 3 and ",7" give 5; ",2" gives 0, still accepted,
    // and ",1" gives -1, an error.
    const auto width = static_cast<std::int16_t>(value - range.first + 1);
    if (width < 0) return false;
    range.count = rule.keep(width);
    return true;
}

std::uint16_t parseNumber(BoundedString& s) {
    std::uint16_t value = 0;
    while (isDigit(charAt(s, 1))) {
        // The cast wraps at each digit: 65537 becomes 1.
        value = static_cast<std::uint16_t>(value * 10u + (takeFirstChar(s) - '0'));
    }
    return value;
}

}  // namespace textlib
