#include "option_groups.h"

#include "frame.h"

namespace textlib {

void parseOptionGroups(BoundedString& s, OptionLetterAction act) {
    takeFirstChar(s);  // the '/'
    bool nextGroup;
    do {
        if (isEmpty(s) || charAt(s, 1) == '/') {
            RunStatus = StatusUsage;
            return;
        }
        nextGroup = false;
        while (RunStatus == StatusOk && !nextGroup && !isEmpty(s)) {
            std::uint8_t letter = takeFirstChar(s);
            if (letter == '/') nextGroup = true;
            else act(letter, s);
        }
    } while (RunStatus == StatusOk && nextGroup);
}

bool applySharedLetter(std::uint8_t letter, ColumnKey& key) {
    switch (letter) {
        case 'D': key.direction = -1; return true;
        case 'I': key.ignoreCase = true; return true;
        case 'L': key.lexical = true; return true;
        case 'H': HelpRouting = true; return true;
        default: return false;
    }
}

std::uint16_t parseNumber(BoundedString& s) {
    std::uint16_t value = 0;
    while (isDigit(charAt(s, 1))) {
        value = static_cast<std::uint16_t>(value * 10u + (takeFirstChar(s) - '0'));
    }
    return value;
}

}  // namespace textlib
