#include "line_options.h"

#include "frame.h"
#include "line_order.h"

namespace mirodane {

using namespace textlib;

namespace {

// A typed number read as signed 16 bits, remainder of the division by 255
// (truncated toward zero): 255 gives 0, 300 gives 45, 40000 gives -36.
std::int16_t remainderOf(std::uint16_t n) { return static_cast<std::int16_t>(static_cast<std::int16_t>(n) % 255); }

std::uint8_t low8(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

void parseKeyOption(BoundedString& s) {
    if (isDigit(charAt(s, 1))) Key.firstColumn = low8(remainderOf(parseNumber(s)));
    if (charAt(s, 1) != ',') return;
    dropFirstChar(s);
    if (charAt(s, 1) == '+') {
        dropFirstChar(s);
        if (isDigit(charAt(s, 1))) Key.columnCount = low8(remainderOf(parseNumber(s)));
        else setRunStatus(StatusUsage);
    } else if (isDigit(charAt(s, 1))) {
        auto width = static_cast<std::int16_t>(remainderOf(parseNumber(s)) - Key.firstColumn + 1);
        if (width < 0) setRunStatus(StatusUsage);
        else Key.columnCount = low8(width);
    } else {
        setRunStatus(StatusUsage);
    }
}

void parseOptionGroup(BoundedString& s) { parseOptionGroups(s, Key, parseKeyOption); }

void showHelp() {
    reportLine("MIRODANE v2.3 - Sort lines in textfile.");
    reportLine("Usage  : MIRODANE [<in] [>out] [/option[...] [...]]");
    reportLine("Options:");
    reportText("    K[c1][,c2]  Define key first col c1 [1], last col c2 [");
    reportNumber(255);
    reportLine("].");
    reportText(" or K[c1][,+c2]            first col c1 [1], nr of cols c2 [");
    reportNumber(255);
    reportLine("].");
    reportLine("    D  Sort in descending order.");
    reportLine("    I  Ignore upper/lower case. Implied by /L.");
    reportText("    L  Sort in Lexical order (control,punctuation,digits,letters).");
    reportLine(" Implies /I.");
    reportLine("    H  Send this help text to (redirected) output.");
}

}  // namespace mirodane
