// The pieces of the option grammar that both sorters share: the number at
// the front of an argument and the range of two numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "option_groups.h"
#include "text_helpers.h"

namespace {

using textlib::BoundedString;
using unit::bounded;
using unit::plain;

TEST(ParseNumber, ReadsTheLeadingDigitsModulo65536) {
    struct Case {
        std::string text;
        int expected;
        // What must be left in the string, since parseNumber takes the digits it reads off the
        // front.
        std::string rest;
    };
    // The value wraps at 16 bits: 65536 gives 0, 65537 gives 1 and 99999 gives 34463. The 13-digit
    // number, too big for 32 bits, gives 1227. The slash is the code just below the digit 0, so it
    // tests the lower edge of the digit range.
    const std::vector<Case> cases = {
        {"0", 0, ""},
        {"7", 7, ""},
        {"123", 123, ""},
        {"00042X", 42, "X"},
        {"12+3", 12, "+3"},
        {"5,10", 5, ",10"},
        {"5 6", 5, " 6"},
        {"65535", 65535, ""},
        {"65536", 0, ""},
        {"65537,3", 1, ",3"},
        {"99999", 99999 % 65536, ""},
        {"1234567890123", static_cast<int>(1234567890123LL % 65536), ""},
        {"1\xB2", 1, "\xB2"},  // superscript two is no digit
        {"9/", 9, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        BoundedString s = bounded(c.text);
        EXPECT_EQ(textlib::parseNumber(s), c.expected);
        EXPECT_EQ(plain(s), c.rest);
    }
}

// Numbers read as signed 16 bits and kept as read, as the paragraph
// sorter's key takes them.
constexpr textlib::NumberRule SignedAsRead = {
    .read = [](std::uint16_t typed) { return static_cast<std::int16_t>(typed); },
    .keep = [](std::int16_t value) { return value; },
};

TEST(ReadRange, ReadsTheFrontOfTheString) {
    struct Case {
        std::string text;
        // The range before the call. It matters because a part that is not typed keeps its value.
        int first;  // before and after
        int count;
        int expectedFirst;
        int expectedCount;
        std::string rest;
    };
    // A second number is the last position, and the count is last - first + 1: "3,5X" gives 3, and
    // ",9" from 4 gives 6. After a plus sign the number is the count itself. A count of 0 is
    // accepted, as for "2,1". In "0,65535" the second number reads as -1, which gives 0 as well.
    // Text that starts with neither a digit nor a comma is left alone and still succeeds.
    const std::vector<Case> cases = {
        {"", 4, 9, 4, 9, ""},        {";7", 4, 9, 4, 9, ";7"},    {"12", 4, 9, 12, 9, ""},
        {"3,5X", 1, 1, 3, 3, "X"},   {",+7;2", 4, 1, 4, 7, ";2"}, {",9", 4, 1, 4, 6, ""},
        {",3", 4, 1, 4, 0, ""},      {"5,+0", 1, 1, 5, 0, ""},    {"2,1", 1, 1, 2, 0, ""},
        {"0,65535", 1, 1, 0, 0, ""}, {"-3", 1, 1, 1, 1, "-3"},    {"7 ,8", 1, 1, 7, 1, " ,8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" from " + std::to_string(c.first) + "," +
                     std::to_string(c.count));
        BoundedString s = bounded(c.text);
        textlib::Range range = {.first = static_cast<std::int16_t>(c.first),
                                .count = static_cast<std::int16_t>(c.count)};
        EXPECT_TRUE(textlib::readRange(s, range, SignedAsRead));
        EXPECT_EQ(range.first, c.expectedFirst);
        EXPECT_EQ(range.count, c.expectedCount);
        EXPECT_EQ(plain(s), c.rest);
    }

    // A comma must be followed by a number, with or without the plus sign. "5,3" fails for another
    // reason: its count would be 3 - 5 + 1 = -1, one below the 0 that is still accepted.
    const std::vector<std::string> errors = {",", ",+", ",X", ",+X", "5,", "5,3", "9,+", "1,,2"};
    for (const std::string& text : errors) {
        SCOPED_TRACE("\"" + text + "\" from 4,1");
        BoundedString s = bounded(text);
        textlib::Range range = {.first = 4, .count = 1};
        // Only the result is checked here; what a failed call leaves in the string and the range
        // is not pinned down.
        EXPECT_FALSE(textlib::readRange(s, range, SignedAsRead));
    }
}

}  // namespace
