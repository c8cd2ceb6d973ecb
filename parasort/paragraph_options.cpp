#include "paragraph_options.h"

#include "frame.h"
#include "paragraph_order.h"

namespace karvelin {

using namespace textlib;

namespace {

std::int16_t signedNumber(BoundedString& s) { return static_cast<std::int16_t>(parseNumber(s)); }

}  // namespace

void parseRange(BoundedString& s, std::int16_t& first, std::int16_t& count) {
    if (isDigit(charAt(s, 1))) first = signedNumber(s);
    if (charAt(s, 1) != ',') return;
    dropFirstChar(s);
    if (charAt(s, 1) == '+') {
        dropFirstChar(s);
        if (isDigit(charAt(s, 1))) count = signedNumber(s);
        else setRunStatus(StatusUsage);
    } else if (isDigit(charAt(s, 1))) {
        auto width = static_cast<std::int16_t>(signedNumber(s) - first + 1);
        if (width < 0) setRunStatus(StatusUsage);
        else count = width;
    } else {
        setRunStatus(StatusUsage);
    }
}

void parseKeyOption(BoundedString& s) {
    parseRange(s, Key.firstLine, Key.lineCount);
    if (RunStatus != StatusOk || charAt(s, 1) != ';') return;
    dropFirstChar(s);
    std::int16_t first = Key.firstColumn;
    std::int16_t count = Key.columnCount;
    parseRange(s, first, count);
    if (RunStatus != StatusOk || first > 255 || count > 255) {
        setRunStatus(StatusUsage);
        return;
    }
    Key.firstColumn = static_cast<std::uint8_t>(first & 0xFF);
    Key.columnCount = static_cast<std::uint8_t>(count & 0xFF);
}

void parseOptionGroup(BoundedString& s) { parseOptionGroups(s, Key, parseKeyOption); }

void showHelp() {
    reportLine("KARVELIN v2.2 - Sort text paragaphs (blocks of text lines separated by");
    reportLine("one or more blank lines). Output paragraphs are separated by one blank");
    reportText("line. Max line length is ");
    reportNumber(255);
    reportLine(".");
    reportLine("");
    reportLine("Usage  : KARVELIN [<in] [>out] [/option[...] [...]]");
    reportLine("Options:");
    reportLine("  K[lineref][;colref]           Define Key line(s)/column(s).");
    reportLine("     with lineref = [l1][,l2]   First line l1 [1], last line   l2 [l1].");
    reportLine("                 or [l1][,+l2]  First line l1 [1], nr of lines l2 [1].");
    reportText("          colref  = [c1][,c2]   First col  c1 [1], last col    c2 [");
    reportNumber(255);
    reportLine("].");
    reportText("                 or [c1][,+c2]  First col  c1 [1], nr of cols  c2 [");
    reportNumber(255);
    reportLine("].");
    reportLine("  D  Sort in descending order.");
    reportLine("  I  Ignore upper/lower case. Implied by /L.");
    reportText("  L  Sort in lexical order (control,punctuation,digits,letters).");
    reportLine(" Implies /I.");
    reportLine("  H  Send this help text to (redirected) output.");
}

}  // namespace karvelin
