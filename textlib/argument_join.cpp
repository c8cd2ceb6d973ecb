/*
 * Joins separate arguments into one command line, quoting each by the rules the tokenizer will
 * apply when it splits the line again.
 */
#include "argument_join.h"

#include <cstring>

#include "bounded_string.h"
#include "command_line.h"

namespace textlib {

namespace {

bool holdsChar(const char* s, char c) { return std::strchr(s, c) != nullptr; }

bool needsQuotes(const char* arg) {
    // The tokenizer would strip a leading quote as an opening one; a quote further in is ordinary
    // text to it.
    if (arg[0] == '"' || arg[0] == '\'') return true;
    for (const char* p = arg; *p; ++p) {
        if (isSeparator(static_cast<std::uint8_t>(*p))) return true;
    }
    return false;
}

void appendArgument(std::string& text, const char* arg) {
    if (!text.empty()) text += ' ';
    char quote = 0;
    if (needsQuotes(arg)) {
        // With both quotes inside, none is added, so a separator in such an argument still splits
        // it.
        if (!holdsChar(arg, '"')) quote = '"';
        else if (!holdsChar(arg, '\'')) quote = '\'';
    }
    if (quote) text += quote;
    text += arg;
    if (quote) text += quote;
}

}  // namespace

host::CommandText joinArguments(int argc, const char* const* argv) {
    host::CommandText line;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '\0') continue;
        appendArgument(line.text, argv[i]);
        ++count;
    }
    line.tooManyArguments = count > MaxArguments;
    return line;
}

}  // namespace textlib
