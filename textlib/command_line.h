// The command-line tokenizer: splits the command tail of the process into at
// most ten arguments. Separators divide arguments; an argument that begins
// with a double quote or an apostrophe runs to the matching quote. What does
// not fit is dropped without notice; parseCommandTail judges nothing, and
// parseCommandLine says only whether the line was held whole.
#pragma once

#include <string_view>

#include "bounded_string.h"
#include "host.h"

namespace textlib {

constexpr std::uint8_t MaxArguments = 10;
constexpr std::uint8_t MaxArgumentLength = 127;

// The arguments of the last parse; item i (1-based) is items[i - 1], and
// every item above count is empty.
struct Arguments {
    std::uint8_t count = 0;
    ArgumentString items[MaxArguments];
};
extern Arguments ArgumentList;

// The text that followed the program name, at most 127 characters.
using CommandTail = ArgumentString;

// Scan position within one parse; nothing of it survives the parse.
struct TailScan {
    const CommandTail* tail;
    std::uint8_t position;  // 0 before the first character
};

// Next character of the tail, or the end mark 0 (position unchanged) when
// the tail is used up.
std::uint8_t nextTailChar(TailScan& scan);
// Rebuilds ArgumentList from the given tail. False when a further argument
// stands behind the tenth, which the list cannot hold; it is dropped as
// ever, and the caller judges.
bool parseCommandTail(const CommandTail& tail);

// False when the command line could not be held whole by the argument list;
// such a line is refused before any argument is looked at.
extern bool CommandLineWhole;

// Rebuilds ArgumentList from a command line and sets CommandLineWhole. A
// line longer than the 127 characters of the tail, or one with more than
// ten arguments, is not whole.
void parseCommandLine(std::string_view text);
// The same for the command line the host handed over; one that the host
// rebuilt from separate arguments is whole only when the tokenizer gives
// back exactly those arguments, one for one.
void parseCommandLine(const host::CommandText& line);

}  // namespace textlib
