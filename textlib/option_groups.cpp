#include "option_groups.h"

#include "frame.h"

namespace textlib {

namespace {

void actOnLetter(std::uint8_t letter, BoundedString& rest, ColumnKey& key, KeyOptionReader readKey) {
    switch (letter) {
        case 'K': readKey(rest); break;
        case 'D': key.direction = -1; break;
        case 'I': key.ignoreCase = true; break;
        case 'L': key.lexical = true; break;
        case 'H': HelpRouting = true; break;
        default: setRunStatus(StatusUsage); break;
    }
}

}  // namespace

void parseOptionGroups(BoundedString& s, ColumnKey& key, KeyOptionReader readKey) {
    takeFirstChar(s);  // the '/'
    bool nextGroup;
    do {
        if (isEmpty(s) || charAt(s, 1) == '/') {
            setRunStatus(StatusUsage);
            return;
        }
        nextGroup = false;
        while (RunStatus == StatusOk && !nextGroup && !isEmpty(s)) {
            std::uint8_t letter = takeFirstChar(s);
            if (letter == '/') nextGroup = true;
            else actOnLetter(letter, s, key, readKey);
        }
    } while (RunStatus == StatusOk && nextGroup);
}

std::uint16_t parseNumber(BoundedString& s) {
    std::uint16_t value = 0;
    while (isDigit(charAt(s, 1))) {
        value = static_cast<std::uint16_t>(value * 10u + (takeFirstChar(s) - '0'));
    }
    return value;
}

void dropFirstChar(BoundedString& s) { deleteChars(s, 1, 1); }

}  // namespace textlib
