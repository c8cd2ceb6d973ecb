#include "line_options.h"

#include "frame.h"
#include "line_key.h"

namespace mirodane {

using namespace textlib;

namespace {

// A typed number read as signed 16 bits, remainder of the division by 255
// (truncated toward zero): 255 gives 0, 300 gives 45, 40000 gives -36.
std::int16_t remainderOf(std::uint16_t n) { return static_cast<std::int16_t>(static_cast<std::int16_t>(n) % 255); }

std::uint8_t low8(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

void dropFirstChar(BoundedString& s) { deleteChars(s, 1, 1); }

}  // namespace

std::uint16_t parseNumber(BoundedString& s) {
    std::uint16_t value = 0;
    while (isDigit(charAt(s, 1))) {
        value = static_cast<std::uint16_t>(value * 10u + (charAt(s, 1) - '0'));
        dropFirstChar(s);
    }
    return value;
}

void parseKeyOption(BoundedString& s) {
    if (isDigit(charAt(s, 1))) Key.firstColumn = low8(remainderOf(parseNumber(s)));
    if (charAt(s, 1) != ',') return;
    dropFirstChar(s);
    if (charAt(s, 1) == '+') {
        dropFirstChar(s);
        if (isDigit(charAt(s, 1))) Key.columnCount = low8(remainderOf(parseNumber(s)));
        else RunStatus = StatusUsage;
    } else if (isDigit(charAt(s, 1))) {
        auto width = static_cast<std::int16_t>(remainderOf(parseNumber(s)) - Key.firstColumn + 1);
        if (width < 0) RunStatus = StatusUsage;
        else Key.columnCount = low8(width);
    } else {
        RunStatus = StatusUsage;
    }
}

void parseOptionGroup(BoundedString& s) {
    dropFirstChar(s);
    bool nextGroup;
    do {
        if (isEmpty(s) || charAt(s, 1) == '/') {
            RunStatus = StatusUsage;
            return;
        }
        nextGroup = false;
        while (RunStatus == StatusOk && !nextGroup && !isEmpty(s)) {
            switch (takeFirstChar(s)) {
                case 'K': parseKeyOption(s); break;
                case 'D': Key.direction = -1; break;
                case 'I': Key.ignoreCase = true; break;
                case 'L': Key.lexical = true; break;
                case 'H': HelpRouting = true; break;
                case '/': nextGroup = true; break;
                default: RunStatus = StatusUsage; break;
            }
        }
    } while (RunStatus == StatusOk && nextGroup);
}

void showHelp() {
    auto line = [](const char* text) {
        writeText(ReportStream, textOf(text));
        writeLineEnd(ReportStream);
    };
    auto lineWithMax = [](const char* before, const char* after) {
        writeText(ReportStream, textOf(before));
        writeNumber(ReportStream, 255);
        writeText(ReportStream, textOf(after));
        writeLineEnd(ReportStream);
    };
    line("MIRODANE v2.3 - Sort lines in textfile.");
    line("Usage  : MIRODANE [<in] [>out] [/option[...] [...]]");
    line("Options:");
    lineWithMax("    K[c1][,c2]  Define key first col c1 [1], last col c2 [", "].");
    lineWithMax(" or K[c1][,+c2]            first col c1 [1], nr of cols c2 [", "].");
    line("    D  Sort in descending order.");
    line("    I  Ignore upper/lower case. Implied by /L.");
    writeText(ReportStream, textOf("    L  Sort in Lexical order (control,punctuation,digits,letters)."));
    line(" Implies /I.");
    line("    H  Send this help text to (redirected) output.");
}

}  // namespace mirodane
