#include "command_line.h"

#include <cstring>

namespace textlib {

Arguments ArgumentList;
bool CommandLineWhole = true;

namespace {

void appendLimited(ArgumentString& argument, std::uint8_t c) {
    if (argument.length < MaxArgumentLength) argument.chars[argument.length++] = c;
}

// One argument from the scan position on, whatever the count.
bool scanArgument(TailScan& scan, ArgumentString& argument) {
    clearString(argument);
    std::uint8_t c = nextTailChar(scan);
    while (isSeparator(c)) c = nextTailChar(scan);
    if (c == '"' || c == '\'') {
        std::uint8_t quote = c;
        c = nextTailChar(scan);
        if (c == 0) {
            appendLimited(argument, quote);  // a quote that ends the tail stands for itself
        } else {
            while (c != 0 && c != quote) {
                appendLimited(argument, c);
                c = nextTailChar(scan);
            }
        }
    } else {
        while (c != 0 && !isSeparator(c)) {
            appendLimited(argument, c);
            c = nextTailChar(scan);
        }
    }
    return argument.length > 0;
}

// Reads one argument into Argument; false when none was found (the list is
// full, the tail is used up, or the quoted argument is empty).
bool nextArgument(TailScan& scan, ArgumentString& argument) {
    if (ArgumentList.count >= MaxArguments) return false;
    return scanArgument(scan, argument);
}

}  // namespace

std::uint8_t nextTailChar(TailScan& scan) {
    if (scan.position >= scan.tail->length) return 0;
    ++scan.position;
    return scan.tail->chars[scan.position - 1];
}

bool parseCommandTail(const CommandTail& tail) {
    CommandTail copy = tail;
    if (copy.length > MaxArgumentLength) copy.length = MaxArgumentLength;
    for (ArgumentString& item : ArgumentList.items) clearString(item);
    ArgumentList.count = 0;
    TailScan scan{&copy, 0};
    ArgumentString argument;
    while (nextArgument(scan, argument)) {
        ArgumentList.items[ArgumentList.count] = argument;
        ++ArgumentList.count;
    }
    ArgumentString further;
    return ArgumentList.count < MaxArguments || !scanArgument(scan, further);
}

void parseCommandLine(std::string_view text) {
    CommandTail tail;
    const std::size_t kept = text.size() < MaxArgumentLength ? text.size() : MaxArgumentLength;
    tail.length = static_cast<std::uint8_t>(kept);
    if (tail.length > 0) std::memcpy(tail.chars, text.data(), tail.length);
    bool fits = parseCommandTail(tail);
    CommandLineWhole = fits && text.size() <= MaxArgumentLength;
}

void parseCommandLine(const host::CommandText& line) {
    parseCommandLine(line.text);
    if (!line.rebuilt) return;
    bool same = ArgumentList.count == line.arguments.size();
    for (std::uint8_t i = 0; same && i < ArgumentList.count; ++i) {
        const ArgumentString& item = ArgumentList.items[i];
        const std::string_view text(reinterpret_cast<const char*>(item.chars), item.length);
        same = text == line.arguments[i];
    }
    // An argument the join could not protect split, merged or ended the
    // list early, or there were more than the list holds: the line is not
    // what was typed.
    if (!same) CommandLineWhole = false;
}

}  // namespace textlib
