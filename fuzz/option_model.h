// What an accepted option argument must look like, independent of the
// parsers: '/' and one or more non-empty groups of the program's characters,
// one '/' between two groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_string.h"

namespace fuzz {

// '/' and the fuzz bytes, cut to the 127 characters of an argument and
// upper-cased, as the frame hands an option argument to the parser.
textlib::BoundedString optionArgument(const std::uint8_t* data, std::size_t size);

std::string textOf(const textlib::BoundedString& s);

// True when every character of S is one of Allowed.
bool holdsOnly(std::string_view s, std::string_view allowed);
bool holds(std::string_view s, char c);
// '/' followed by groups that are not empty, separated by single '/'.
bool hasWellFormedGroups(std::string_view argument);
// Each group of a well-formed argument as an argument of its own, "/group".
std::vector<std::string> groupArguments(std::string_view argument);
textlib::BoundedString boundedOf(std::string_view s);

// A flag read as its byte, so a broken value shows instead of being
// undefined.
inline bool isCleanFlag(const bool& flag) {
    std::uint8_t byte;
    std::memcpy(&byte, &flag, 1);
    return byte <= 1;
}

}  // namespace fuzz
