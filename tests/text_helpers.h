// Short strings made from and turned back into plain text, and the cases of
// the comparisons of two short strings, for the tests of the string
// operations and of the option readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bounded_string.h"

namespace unit {

// A short string holding Text; the bytes after its length are left as the
// string type leaves them.
inline textlib::BoundedString bounded(const std::string& text) {
    textlib::BoundedString s;
    s.length = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) s.chars[i] = static_cast<std::uint8_t>(text[i]);
    return s;
}

// The characters of any short string, an argument or a view.
inline std::string plain(textlib::TextView v) {
    return std::string(reinterpret_cast<const char*>(v.chars), v.length);
}

// 255 characters, each telling its own position: 1, 2, ... 255 as codes.
inline std::string positions255() {
    std::string s;
    for (int p = 1; p <= 255; ++p) s += static_cast<char>(p);
    return s;
}

inline int sign(int v) { return (v > 0) - (v < 0); }

// Two strings, how many characters are compared at most, and the result.
struct CompareCase {
    std::string a;
    std::string b;
    int limit;
    int expected;
};

inline std::string describe(const CompareCase& c) {
    std::string text = "A \"";
    text.append(c.a, 0, 12).append("\" (").append(std::to_string(c.a.size()));
    text.append(") B \"").append(c.b, 0, 12).append("\" (").append(std::to_string(c.b.size()));
    text.append(") limit ").append(std::to_string(c.limit));
    return text;
}

using CompareFirst = std::int16_t (*)(textlib::TextView, textlib::TextView, std::uint8_t);
using CompareWhole = std::int16_t (*)(textlib::TextView, textlib::TextView);

// Each case through the comparison of at most Limit characters and, where
// the limit is 255, through the comparison of the whole strings too; neither
// changes its operands.
inline void expectComparisons(const std::vector<CompareCase>& cases, CompareFirst compareFirst,
                              CompareWhole compareWhole) {
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(describe(c));
        const textlib::BoundedString a = bounded(c.a);
        const textlib::BoundedString b = bounded(c.b);
        EXPECT_EQ(compareFirst(a, b, static_cast<std::uint8_t>(c.limit)), c.expected);
        if (c.limit == 255) {
            EXPECT_EQ(compareWhole(a, b), c.expected);
        }
        EXPECT_EQ(plain(a), c.a);
        EXPECT_EQ(plain(b), c.b);
    }
}

}  // namespace unit
