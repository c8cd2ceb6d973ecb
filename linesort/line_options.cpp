/*
 * Turns an option argument into changes of Key and HelpRouting, and prints the help text. The
 * shared readOptionGroup walks the letters and gets parseKeyOption to read the columns behind a K.
 */
#include "line_options.h"

#include "frame.h"
#include "line_order.h"

namespace mirodane {

using namespace textlib;

namespace {

// A typed number read as signed 16 bits, remainder of the division by 255
// (truncated toward zero): 255 gives 0, 300 gives 45, 40000 gives -36.
std::int16_t remainderOf(std::uint16_t typed) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(typed) % 255);
}

// A column and a column count are kept in 8 bits.
std::int16_t low8(std::int16_t value) { return static_cast<std::int16_t>(value & 0xFF); }

// A typed 40000 is read as -36, which low8 then turns into 220.
constexpr NumberRule ColumnNumbers = {.read = remainderOf, .keep = low8};

}  // namespace

// The range starts from the key's present columns, so a part that readRange leaves alone keeps its
// value. The columns are written back before the result is returned, on an error too.
bool parseKeyOption(BoundedString& s) {
    Range columns = {.first = Key.firstColumn, .count = Key.columnCount};
    const bool read = readRange(s, columns, ColumnNumbers);
    Key.firstColumn = static_cast<std::uint8_t>(columns.first);
    Key.columnCount = static_cast<std::uint8_t>(columns.count);
    return read;
}

std::int16_t parseOptionGroup(BoundedString& s) {
    return readOptionGroup(s, Key, HelpRouting, parseKeyOption) ? StatusOk : StatusUsage;
}

// The pieces sent by reportText and reportNumber share a line that the next reportLine ends.
void showHelp() {
    reportLine("MIRODANE v2.3 - Sort lines in textfile.");
    reportLine("Usage  : MIRODANE [<in] [>out] [/option[...] [...]]");
    reportLine("Options:");
    reportText("    K[c1][,c2]  Define key first col c1 [1], last col c2 [");
    reportNumber(MaxStringLength);
    reportLine("].");
    reportText(" or K[c1][,+c2]            first col c1 [1], nr of cols c2 [");
    reportNumber(MaxStringLength);
    reportLine("].");
    reportLine("    D  Sort in descending order.");
    reportLine("    I  Ignore upper/lower case. Implied by /L.");
    reportText("    L  Sort in Lexical order (control,punctuation,digits,letters).");
    reportLine(" Implies /I.");
    reportLine("    H  Send this help text to (redirected) output.");
}

}  // namespace mirodane
