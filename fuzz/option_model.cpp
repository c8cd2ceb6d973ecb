/*
 * Turns fuzz bytes into a length-counted option argument and judges by plain text rules whether an
 * argument has the right shape. A parser changes its bounded string in place, so these checks work
 * on a text copy. A well-formed argument can then be cut into one argument per group and packed
 * again for a second parse.
 */
#include "option_model.h"

namespace fuzz {

textlib::BoundedString optionArgument(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t Room = 127 - 1;  // an argument holds 127 characters, the '/' among them
    textlib::BoundedString s;
    s.chars[0] = '/';
    // At most 126 bytes follow the '/', so 200 fuzz bytes still give a length of 127.
    std::size_t n = size < Room ? size : Room;
    if (n > 0) std::memcpy(s.chars + 1, data, n);
    s.length = static_cast<std::uint8_t>(n + 1);
    textlib::upperCase(s);
    return s;
}

std::string textOf(const textlib::BoundedString& s) {
    return std::string(reinterpret_cast<const char*>(s.chars), s.length);
}

bool holdsOnly(std::string_view s, std::string_view allowed) {
    return s.find_first_not_of(allowed) == std::string_view::npos;
}

bool holds(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

bool hasWellFormedGroups(std::string_view argument) {
    if (argument.size() < 2 || argument.front() != '/' || argument.back() == '/') return false;
    return argument.find("//") == std::string_view::npos;
}

std::vector<std::string> groupArguments(std::string_view argument) {
    std::vector<std::string> groups;
    std::size_t start = 1;
    // For "/K1/D" the cuts fall at 3 and 5, giving "/K1" and "/D"; start then becomes 6 and ends
    // the loop.
    while (start <= argument.size()) {
        std::size_t slash = argument.find('/', start);
        if (slash == std::string_view::npos) slash = argument.size();
        groups.push_back("/" + std::string(argument.substr(start, slash - start)));
        start = slash + 1;
    }
    return groups;
}

textlib::BoundedString boundedOf(std::string_view s) {
    textlib::BoundedString b;
    b.length = static_cast<std::uint8_t>(s.size() < 255 ? s.size() : 255);
    std::memcpy(b.chars, s.data(), b.length);
    return b;
}

}  // namespace fuzz
