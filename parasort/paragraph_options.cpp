/*
 * Reads the key options into the global Key and prints the help text. parseOptionGroup hands Key,
 * HelpRouting and parseKeyOption to readOptionGroup and turns its yes or no into a status.
 * parseKeyOption works from the front of the string: the line range goes straight into Key, then a
 * ';' leads on to the column range, which reaches Key only after its limits are checked. What is
 * not written keeps its value, so the defaults must stand in Key before options are read.
 */
#include "paragraph_options.h"

#include "frame.h"
#include "paragraph_order.h"

namespace karvelin {

using namespace textlib;

namespace {

// Line and column numbers are read as signed 16 bits and kept as read.
std::int16_t signedNumber(std::uint16_t typed) { return static_cast<std::int16_t>(typed); }

std::int16_t asRead(std::int16_t value) { return value; }

constexpr NumberRule SignedNumbers = {.read = signedNumber, .keep = asRead};

// "[v1][,v2]" or "[v1][,+v2]" from the front of S into a first value and a
// count; what is not written keeps its value.
bool parseRange(BoundedString& s, std::int16_t& first, std::int16_t& count) {
    Range range = {.first = first, .count = count};
    const bool read = readRange(s, range, SignedNumbers);
    first = range.first;
    count = range.count;
    return read;
}

}  // namespace

bool parseKeyOption(BoundedString& s) {
    if (!parseRange(s, Key.firstLine, Key.lineCount)) return false;
    if (charAt(s, 1) != ';') return true;
    deleteChars(s, 1, 1);
    // The columns go through 16-bit locals because the key keeps them as bytes: a typed 256 is
    // still 256 at the check below, where a byte would already hold 0.
    std::int16_t first = Key.firstColumn;
    std::int16_t count = Key.columnCount;
    if (!parseRange(s, first, count)) return false;
    // Both values are checked before either is stored, so a count of 300 leaves both key columns
    // alone, though the line range is stored by then.
    if (first > MaxStringLength || count > MaxStringLength) return false;
    Key.firstColumn = static_cast<std::uint8_t>(first & 0xFF);
    Key.columnCount = static_cast<std::uint8_t>(count & 0xFF);
    return true;
}

std::int16_t parseOptionGroup(BoundedString& s) {
    return readOptionGroup(s, Key, HelpRouting, parseKeyOption) ? StatusOk : StatusUsage;
}

void showHelp() {
    reportLine("KARVELIN v2.2 - Sort text paragaphs (blocks of text lines separated by");
    reportLine("one or more blank lines). Output paragraphs are separated by one blank");
    reportText("line. Max line length is ");
    reportNumber(MaxStringLength);
    reportLine(".");
    reportLine("");
    reportLine("Usage  : KARVELIN [<in] [>out] [/option[...] [...]]");
    reportLine("Options:");
    reportLine("  K[lineref][;colref]           Define Key line(s)/column(s).");
    reportLine("     with lineref = [l1][,l2]   First line l1 [1], last line   l2 [l1].");
    reportLine("                 or [l1][,+l2]  First line l1 [1], nr of lines l2 [1].");
    reportText("          colref  = [c1][,c2]   First col  c1 [1], last col    c2 [");
    reportNumber(MaxStringLength);
    reportLine("].");
    reportText("                 or [c1][,+c2]  First col  c1 [1], nr of cols  c2 [");
    reportNumber(MaxStringLength);
    reportLine("].");
    reportLine("  D  Sort in descending order.");
    reportLine("  I  Ignore upper/lower case. Implied by /L.");
    reportText("  L  Sort in lexical order (control,punctuation,digits,letters).");
    reportLine(" Implies /I.");
    reportLine("  H  Send this help text to (redirected) output.");
}

}  // namespace karvelin
