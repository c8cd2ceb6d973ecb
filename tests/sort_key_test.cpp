// The three orders of keys: the exact, the case-ignoring and the lexical
// comparison, which of them the options select, and the rank table that
// stands for each in the sort words; and the columns a key cuts from a line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "sort_key.h"
#include "text_helpers.h"

namespace {

using namespace std::string_literals;
using textlib::BoundedString;
using textlib::ColumnKey;
using textlib::KeyComparison;
using unit::bounded;
using unit::CompareCase;
using unit::expectComparisons;
using unit::plain;
using unit::sign;

// The count constructor makes code 0 a key of one character, not an empty one. Codes from 128 up
// turn negative where char is signed, but the byte stays the same.
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

// One setting of the options, with the comparison function it must select; what labels a failure.
struct Choice {
    const char* what;
    ColumnKey key;
    KeyComparison expected;
};

// Built on the first call and shared by the tests that loop over it. The descending rows expect
// the same function as the ascending ones, and the row with both flags set fixes that lexical wins
// over ignoreCase.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> all = {
        {"exact", textlib::DefaultColumnKey, textlib::compareExact},
        {"exact, descending",
         {.firstColumn = 1, .columnCount = 255, .direction = -1},
         textlib::compareExact},
        {"/I",
         {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true},
         textlib::compareIgnoreCase},
        {"/I descending",
         {.firstColumn = 1, .columnCount = 255, .direction = -1, .ignoreCase = true},
         textlib::compareIgnoreCase},
        {"/L",
         {.firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true},
         textlib::compareLexical},
        {"/L with /I",
         {.firstColumn = 1,
          .columnCount = 255,
          .direction = +1,
          .ignoreCase = true,
          .lexical = true},
         textlib::compareLexical},
    };
    return all;
}

TEST(KeyOrder, TheOptionsChooseTheComparisonAndKeepTheDirection) {
    for (const Choice& c : choices()) {
        SCOPED_TRACE(c.what);
        const textlib::KeyOrder order = textlib::keyOrder(c.key);
        // This checks which function was chosen, not what it returns, so another function with
        // equal results would fail.
        EXPECT_EQ(order.compare, c.expected);
        // The comparison is the same function for +1 and -1, so it never reverses by itself:
        // whoever uses the order must apply the direction.
        EXPECT_EQ(order.direction, c.key.direction);
    }
}

// The worked orders of the three comparisons, through the chosen order.
TEST(KeyOrder, WorkedPairsOrderByTheChosenComparison) {
    // The three numbers are signs only; the size of each result is checked in the tables further
    // down.
    struct Case {
        std::string a;
        std::string b;
        int exact;
        int folded;
        int lexical;
    };
    // For "ax" against "_x", exact compares 97 with 95 and gives +1. Folding turns the a into A,
    // 65, which lies before 95 and gives -1. Lexical puts every letter after punctuation, so +1
    // again. The code 233 less 128 is 105, the letter i, hence the lexical 0.
    const std::vector<Case> cases = {
        {"x1", "x_", -1, -1, +1},    {"Zebra", "apple", -1, +1, +1}, {"ax", "_x", +1, -1, +1},
        {"a1", "A-", +1, +1, +1},    {"{a", "1a", +1, +1, -1},       {"ABC", "abc", -1, 0, 0},
        {"abc", "abcd", -1, -1, -1}, {"\xE9", "i", +1, +1, 0},       {"\xE9", "\xC9", +1, +1, 0},
    };
    const ColumnKey exact = textlib::DefaultColumnKey;
    const ColumnKey folded = {
        .firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true};
    const ColumnKey lexical = {
        .firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true};
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.a + "\" against \"" + c.b + "\"");
        const textlib::BoundedString a = bounded(c.a);
        const textlib::BoundedString b = bounded(c.b);
        // The comparisons may return any difference, such as 25 for "Zebra" against "apple" when
        // folded, so each result is reduced to its sign first.
        EXPECT_EQ(sign(textlib::keyOrder(exact).compare(a, b)), c.exact);
        EXPECT_EQ(sign(textlib::keyOrder(folded).compare(a, b)), c.folded);
        EXPECT_EQ(sign(textlib::keyOrder(lexical).compare(a, b)), c.lexical);
    }
}

// Every pair of codes: the ranks order as the comparison orders the two
// one-character keys, so words built from ranks sort as the keys do.
TEST(KeyOrder, RanksOrderEveryPairOfCodesAsTheComparison) {
    // The descending choices are held to the same undirected comparison, so their ranks must
    // ascend as well. A table reversed for direction -1 would fail here.
    for (const Choice& c : choices()) {
        SCOPED_TRACE(c.what);
        const textlib::KeyOrder order = textlib::keyOrder(c.key);
        int mismatches = 0;
        // The counters are int because an 8-bit counter would wrap from 255 to 0 and the loop
        // would never end.
        for (int x = 0; x < 256; ++x) {
            for (int y = 0; y < 256; ++y) {
                const std::uint8_t cx = static_cast<std::uint8_t>(x);
                const std::uint8_t cy = static_cast<std::uint8_t>(y);
                // Only the sign counts, so ranks may be spaced freely, but codes that compare
                // equal must share one rank: under /L, A and a may not differ.
                const int byRank = sign(order.ranks[cx] - order.ranks[cy]);
                // The views point at the local bytes and carry a length of 1, so code 0 is
                // compared as a character like the others.
                const int byComparison =
                    sign(c.expected(textlib::TextView(&cx, 1), textlib::TextView(&cy, 1)));
                // The counter moves only when the signs differ, since && tests that first. Five
                // mismatches are printed; later ones are just counted, so a wrong table does not
                // flood the log with up to 65536 messages.
                if (byRank != byComparison && ++mismatches <= 5) {
                    ADD_FAILURE() << "codes " << x << " and " << y << ": ranks " << byRank
                                  << ", comparison " << byComparison;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// ---- The exact and the lexical comparison ------------------------------------

TEST(CompareExact, GivesOneAtADifferingPairElseTheLengthDifference) {
    // key203 begins with key3, so all three shared pairs are equal and the lengths decide: 3 - 203
    // = -200.
    const std::string key3 = "key";
    const std::string key203 = key3 + std::string(200, 'z');
    // The third value limits how many characters take part, and it caps the lengths too: "ab"
    // against "abcdef" with limit 4 counts as 2 against 4, giving -2. A differing pair gives just
    // 1 or -1 here, while a length difference is returned in full.
    const std::vector<CompareCase> cases = {
        {"abc", "abc", 255, 0},
        {"abc", "abd", 255, -1},
        {"abd", "abc", 255, 1},
        {"abc", "abcd", 255, -1},
        {"abcd", "abc", 255, 1},
        {"", "", 255, 0},
        {"", "abcde", 255, -5},
        {"abcde", "", 255, 5},
        {key3, key203, 255, -200},
        {key203, key3, 255, 200},
        {std::string(255, 'a'), "", 255, 255},
        {"", std::string(255, 'a'), 255, -255},
        {"abz", "abcdefgh", 255, 1},  // the differing pair decides, not the lengths
        {"\xC8", "\x64", 255, 1},     // codes are unsigned: 200 after 100
        {"a", "\xE1", 255, -1},
        {"\0"s, "", 255, 1},
        {"\0"s, "\x01", 255, -1},
        {"abc", "ABC", 255, 1},
        {"abcX", "abcY", 3, 0},
        {"ab", "abc", 3, -1},
        {"ab", "abcdef", 4, -2},
        {"abcdef", "ab", 4, 2},
        {"abcdef", "abcxyz", 3, 0},
        {"xyz", "abc", 0, 0},
        {"", "abc", 0, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
    };
    // No key in the table is longer than 255, so a limit of 255 cuts nothing and those rows hold
    // with or without a limit.
    expectComparisons(cases, textlib::compareExactN, textlib::compareExact);
}

TEST(CompareLexical, GivesTheCharacterKeyDifferenceElseTheLengthDifference) {
    const std::string key3 = "Key";
    const std::string key203 = key3 + std::string(200, '-');
    // The numbers agree with a character key of the folded 7-bit code plus a multiple of 256 for
    // its class: control codes 0, punctuation 1, digits 2, letters 4. So "1" against "-" is 49 -
    // 45 + 256 = 260, and "9" against "A" is 57 - 65 - 512 = -520. Changing the spacing of the
    // classes changes these results even where the order stays.
    const std::vector<CompareCase> cases = {
        {"ABC", "abc", 255, 0},
        {"abc", "ABCD", 255, -1},
        {"\xC1", "a", 255, 0},  // 193 reduces to A
        {"\xE1", "A", 255, 0},  // 225 reduces to a, folded to A
        {"\xE9", "i", 255, 0},  // 233 counts as I
        {"\xA0", " ", 255, 0},  // 160 counts as space
        {"\x82", "\x02", 255, 0},
        {key3, key203, 255, -200},
        {key203, key3, 255, 200},
        {"", "", 255, 0},
        {"", "ab", 255, -2},
        {"1", "-", 255, 260},  // digits follow punctuation
        {"a", "B", 255, -1},
        {"\x7F", " ", 255, -161},  // DEL is a control code, before punctuation
        {"x1", "x_", 255, 210},
        {"{a", "1a", 255, -182},
        {"Zebra", "apple", 255, 25},
        {"a", "`", 255, 737},  // grave accent is punctuation, before every letter
        {"9", "A", 255, -520},
        {"\x1F", "\x7F", 255, -96},
        {"abz", "ABCDEFGH", 255, 23},
        {"abcX", "abcY", 3, 0},
        {"ab", "ABC", 3, -1},
        {"xyz", "abc", 0, 0},
        {"ab", "abcdef", 4, -2},
    };
    expectComparisons(cases, textlib::compareLexicalN, textlib::compareLexical);
}

// The three orders of the sorters on the same key pairs: exact, case-
// insensitive (both keys upper-cased, then compared exactly) and lexical.
TEST(SortOrders, WorkedKeyPairs) {
    struct Case {
        std::string a;
        std::string b;
        int exact;
        int ignoreCase;
        int lexical;
    };
    // For "[" against "z", exact sees 91 before 122. Upper-casing makes the z 90, so the bracket
    // then follows it.
    const std::vector<Case> cases = {
        {"x1", "x_", -1, -1, +1},    {"Zebra", "apple", -1, +1, +1}, {"ax", "_x", +1, -1, +1},
        {"a1", "A-", +1, +1, +1},    {"{a", "1a", +1, +1, -1},       {"ABC", "abc", -1, 0, 0},
        {"abc", "abcd", -1, -1, -1}, {"\xE9", "i", +1, +1, 0},       {"B", "a", -1, +1, +1},
        {"[", "z", -1, +1, -1},  // 91..96 follow all letters when case is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("A \"" + c.a + "\" B \"" + c.b + "\"");
        // Each pair also runs with its keys exchanged, where the sign must flip and a 0 must stay
        // 0.
        for (bool swapped : {false, true}) {
            SCOPED_TRACE(swapped ? "swapped" : "as listed");
            // Fresh copies for each turn, because the upper-casing below changes them in place.
            BoundedString a = bounded(swapped ? c.b : c.a);
            BoundedString b = bounded(swapped ? c.a : c.b);
            int turn = swapped ? -1 : 1;
            EXPECT_EQ(sign(textlib::compareExact(a, b)), turn * c.exact);
            EXPECT_EQ(sign(textlib::compareLexical(a, b)), turn * c.lexical);
            // Must come after the two checks above: once upper-cased, "ABC" and "abc" would
            // compare as 0 in the exact order instead of -1.
            textlib::upperCase(a);
            textlib::upperCase(b);
            EXPECT_EQ(sign(textlib::compareExact(a, b)), turn * c.ignoreCase);
        }
    }
}

// ---- The case-ignoring comparison ------------------------------------------

TEST(CompareIgnoreCase, GivesTheFoldedCodeDifferenceElseTheLengthDifference) {
    const std::string long200 = "Long" + std::string(196, 'g');
    const std::string as255(255, 'a');
    // Unlike the exact comparison, a differing pair returns the whole difference of the folded
    // codes: "x1" against "x_" is 49 - 95 = -46. Only a to z fold, so 225 against 193 stays 32. In
    // the last two rows the keys differ at character 255 alone, which a limit of 254 leaves out.
    const std::vector<CompareCase> cases = {
        {"abc", "ABC", 255, 0},
        {"abc", "abcd", 255, -1},
        {long200, long200.substr(0, 10), 255, 190},
        {long200.substr(0, 10), "LONGGGGGGG", 255, 0},
        {long200.substr(0, 10), long200, 255, -190},
        {"", "", 255, 0},
        {"", as255, 255, -255},
        {as255, "", 255, 255},
        {"a", "B", 255, -1},
        {"B", "a", 255, 1},
        {"Zebra", "apple", 255, 25},
        {"x1", "x_", 255, -46},
        {"abz", "ABCDEFGH", 255, 23},  // the differing pair decides, not the lengths
        {"[", "z", 255, 1},            // left bracket to grave accent after the letters
        {"z", "[", 255, -1},
        {"`", "A", 255, 31},
        {"_", "a", 255, 30},
        {"\x01", "\xC8", 255, -199},  // code 1 before code 200
        {"\xFF", "\0"s, 255, 255},
        {"\0"s, "\xFF", 255, -255},
        {"\xE9", "i", 255, 160},    // 233 is not reduced to 7 bits
        {"\xE1", "\xC1", 255, 32},  // nor folded
        {"\xE9", "\xE9", 255, 0},
        {"xyz", "abc", 0, 0},
        {"", "abc", 0, 0},
        {"abcX", "ABCy", 3, 0},
        {"abcX", "ABCy", 4, -1},
        {"ab", "abcdef", 4, -2},
        {"abcdef", "AB", 4, 2},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, -1},
        {as255, as255.substr(0, 254) + "B", 254, 0},
        {as255, as255.substr(0, 254) + "B", 255, -1},
    };
    expectComparisons(cases, textlib::compareIgnoreCaseN, textlib::compareIgnoreCase);
}

// The six characters from left bracket to grave accent follow every letter
// of either case; the code 233 follows every 7-bit code and equals only
// itself.
TEST(CompareIgnoreCase, PlacesBracketsToGraveAfterLettersAnd233AfterAscii) {
    for (int punct = '['; punct <= '`'; ++punct) {
        for (int letter = 'A'; letter <= 'z'; ++letter) {
            // Skips the six codes between Z and a, which are the punctuation under test, leaving
            // the 52 letters.
            if (letter > 'Z' && letter < 'a') continue;
            SCOPED_TRACE("code " + std::to_string(punct) + " against " + std::to_string(letter));
            EXPECT_GT(textlib::compareIgnoreCase(bounded(code(punct)), bounded(code(letter))), 0);
            EXPECT_LT(textlib::compareIgnoreCase(bounded(code(letter)), bounded(code(punct))), 0);
        }
    }
    for (int c = 0; c <= 255; ++c) {
        SCOPED_TRACE("code 233 against " + std::to_string(c));
        // Above 127 the plain codes decide: 232 gives 1, 233 gives 0 and 234 gives -1. Were 233
        // reduced to 7 bits, it would equal i and fall before z.
        int expected = c < 128 ? 1 : sign(233 - c);
        EXPECT_EQ(sign(textlib::compareIgnoreCase(bounded("\xE9"), bounded(code(c)))), expected);
    }
}

TEST(KeyColumns, CutTheColumnsOfTheLineInPlace) {
    struct Case {
        int firstColumn;
        int columnCount;
        std::string line;
        std::string expected;
    };
    // 249 and 6 characters fill the line to 255, so column 250 is the U.
    const std::string long255 = std::string(249, 'a') + "UVWXYZ";
    // Columns count from 1, and the count is cut to what the line still holds: columns 3+2 of
    // "abc" leave just "c". The 250+255 row also guards the arithmetic, as that sum is 505 and
    // would wrap to 249 in eight bits.
    const std::vector<Case> cases = {
        {1, 255, "hello world", "hello world"},
        {1, 255, "", ""},
        {3, 2, "abcdef", "cd"},
        {3, 2, "abc", "c"},
        {3, 2, "ab", ""},  // shorter than the first column
        {3, 2, "", ""},
        {0, 3, "abcdef", "abc"},  // column 0 acts as 1
        {1, 0, "abcdef", ""},
        {250, 255, long255, "UVWXYZ"},
        {255, 255, long255, "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("columns " + std::to_string(c.firstColumn) + "+" +
                     std::to_string(c.columnCount) + " line \"" + c.line.substr(0, 12) + "\"");
        ColumnKey key = textlib::DefaultColumnKey;
        key.firstColumn = static_cast<std::uint8_t>(c.firstColumn);
        key.columnCount = static_cast<std::uint8_t>(c.columnCount);
        // A named local, since the view returned below points into its characters and must not
        // outlive it.
        const BoundedString line = bounded(c.line);
        textlib::TextView k = textlib::keyColumns(line, key);
        EXPECT_EQ(plain(k), c.expected);
        // For an empty key only the length is checked; where its pointer stands is left open.
        if (k.length > 0) {
            // The key must lie within the line's own characters, which shows that it is a view and
            // not a copy. Its end may be at most one past the last character.
            EXPECT_GE(k.chars, line.chars);
            EXPECT_LE(k.chars + k.length, line.chars + line.length);
        }
    }
}

}  // namespace
