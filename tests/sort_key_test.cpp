// The choice of the order of a key: which comparison the options select,
// and the rank table that stands for it in the sort words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "sort_key.h"
#include "string_ops.h"
#include "text_helpers.h"

namespace {

using textlib::ColumnKey;
using textlib::KeyComparison;
using unit::bounded;
using unit::sign;

struct Choice {
    const char* what;
    ColumnKey key;
    KeyComparison expected;
};

const std::vector<Choice>& choices() {
    static const std::vector<Choice> all = {
        {"exact", textlib::DefaultColumnKey, textlib::compareExact},
        {"exact, descending", {.firstColumn = 1, .columnCount = 255, .direction = -1}, textlib::compareExact},
        {"/I", {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true}, textlib::compareIgnoreCase},
        {"/I descending", {.firstColumn = 1, .columnCount = 255, .direction = -1, .ignoreCase = true},
         textlib::compareIgnoreCase},
        {"/L", {.firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true}, textlib::compareLexical},
        {"/L with /I",
         {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true, .lexical = true},
         textlib::compareLexical},
    };
    return all;
}

TEST(KeyOrder, TheOptionsChooseTheComparisonAndKeepTheDirection) {
    for (const Choice& c : choices()) {
        SCOPED_TRACE(c.what);
        const textlib::KeyOrder order = textlib::keyOrder(c.key);
        EXPECT_EQ(order.compare, c.expected);
        EXPECT_EQ(order.direction, c.key.direction);
    }
}

// The worked orders of the three comparisons, through the chosen order.
TEST(KeyOrder, WorkedPairsOrderByTheChosenComparison) {
    struct Case {
        std::string a;
        std::string b;
        int exact;
        int folded;
        int lexical;
    };
    const std::vector<Case> cases = {
        {"x1", "x_", -1, -1, +1},   {"Zebra", "apple", -1, +1, +1}, {"ax", "_x", +1, -1, +1},
        {"a1", "A-", +1, +1, +1},   {"{a", "1a", +1, +1, -1},       {"ABC", "abc", -1, 0, 0},
        {"abc", "abcd", -1, -1, -1}, {"\xE9", "i", +1, +1, 0},      {"\xE9", "\xC9", +1, +1, 0},
    };
    const ColumnKey exact = textlib::DefaultColumnKey;
    const ColumnKey folded = {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true};
    const ColumnKey lexical = {.firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true};
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.a + "\" against \"" + c.b + "\"");
        const textlib::BoundedString a = bounded(c.a);
        const textlib::BoundedString b = bounded(c.b);
        EXPECT_EQ(sign(textlib::keyOrder(exact).compare(a, b)), c.exact);
        EXPECT_EQ(sign(textlib::keyOrder(folded).compare(a, b)), c.folded);
        EXPECT_EQ(sign(textlib::keyOrder(lexical).compare(a, b)), c.lexical);
    }
}

// Every pair of codes: the ranks order as the comparison orders the two
// one-character keys, so words built from ranks sort as the keys do.
TEST(KeyOrder, RanksOrderEveryPairOfCodesAsTheComparison) {
    for (const Choice& c : choices()) {
        SCOPED_TRACE(c.what);
        const textlib::KeyOrder order = textlib::keyOrder(c.key);
        int mismatches = 0;
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < 256; ++y) {
                const std::uint8_t cx = static_cast<std::uint8_t>(x);
                const std::uint8_t cy = static_cast<std::uint8_t>(y);
                const int byRank = sign(order.ranks[cx] - order.ranks[cy]);
                const int byComparison = sign(c.expected(textlib::TextView(&cx, 1), textlib::TextView(&cy, 1)));
                if (byRank != byComparison && ++mismatches <= 5) {
                    ADD_FAILURE() << "codes " << x << " and " << y << ": ranks " << byRank << ", comparison "
                                  << byComparison;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
