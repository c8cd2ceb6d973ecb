// The basic operations on short strings, the two class tables and the three
// comparisons from which the sort orders are built.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "text_helpers.h"

namespace {

using namespace std::string_literals;
using textlib::BoundedString;
using textlib::TextView;
using unit::bounded;
using unit::plain;
using unit::positions255;
using unit::sign;

// A string whose bytes after its length are not blank, so that an operation
// that reads past the length shows it.
BoundedString filledWithJunk() {
    // Only the length is set to 0, so the 255 '#' stay in place behind it and turn up in any
    // result whose length comes out too large.
    BoundedString s = bounded(std::string(255, '#'));
    s.length = 0;
    return s;
}

// ---- Reading and cutting --------------------------------------------------

TEST(CharAt, GivesThePositionOrCharacterZero) {
    struct Case {
        std::string text;
        int index;
        int expected;
    };
    // Positions count from 1, and index 0 reads the first character as index 1 does. Past the end
    // the answer is 0, which is also what the stored code 0 in "a\0b" gives, so a caller cannot
    // tell the two apart by the result alone. Code 0xE9 must come back as 233, not as a negative
    // number.
    const std::vector<Case> cases = {
        {"abc", 0, 'a'},  {"abc", 1, 'a'}, {"abc", 2, 'b'},   {"abc", 3, 'c'},
        {"abc", 4, 0},    {"abc", 255, 0}, {"", 0, 0},        {"", 1, 0},
        {"", 255, 0},     {"a\0b"s, 2, 0}, {"a\0b"s, 3, 'b'}, {positions255(), 255, 255},
        {"\xE9", 1, 233},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\" index " + std::to_string(c.index));
        EXPECT_EQ(textlib::charAt(bounded(c.text), static_cast<std::uint8_t>(c.index)), c.expected);
    }
}

TEST(TakeFirstChar, RemovesAndReturnsTheFirstCharacter) {
    struct Case {
        std::string text;
        int expected;
        std::string rest;
    };
    // An empty string and one that begins with code 0 both return 0; only the rest shows whether a
    // character was taken.
    const std::vector<Case> cases = {
        {"a", 'a', ""},
        {"", 0, ""},
        {"abc", 'a', "bc"},
        {"\0x"s, 0, "x"},  // a real code 0 is taken like any other character
        {"\xFF\x01", 255, "\x01"},
        {positions255(), 1, positions255().substr(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        BoundedString s = bounded(c.text);
        EXPECT_EQ(textlib::takeFirstChar(s), c.expected);
        EXPECT_EQ(plain(s), c.rest);
    }
}

TEST(DeleteChars, RemovesARunAndCutsCountAtTheEnd) {
    struct Case {
        std::string text;
        int index;
        int count;
        std::string expected;
    };
    const std::string full = positions255();
    // Index 0 counts as 1, and an index past the end removes nothing. With "abcdef", index 4 and
    // count 2 remove positions 4 and 5, so "abc" and "f" close up. In the 255-character string,
    // index 200 with count 55 removes 200 to 254 and keeps the last character, while count 56
    // removes that one too. For index 200 and count 100 the sum is 300, which 8 bits would turn
    // into 44.
    const std::vector<Case> cases = {
        {"abcdef", 0, 1, "bcdef"},
        {"abcdef", 1, 1, "bcdef"},
        {"abcdef", 3, 255, "ab"},
        {"abc", 4, 1, "abc"},
        {"abc", 2, 0, "abc"},
        {"abc", 0, 0, "abc"},
        {"abcdef", 2, 3, "aef"},
        {"abcdef", 4, 2, "abcf"},
        {"abcdef", 4, 3, "abc"},  // the run ends exactly at the last character
        {"abcdef", 6, 1, "abcde"},
        {"abcdef", 1, 6, ""},
        {"abcdef", 1, 7, ""},
        {"", 0, 5, ""},
        {"", 1, 1, ""},
        {"abc", 255, 255, "abc"},
        // Index + Count beyond 255 must not wrap around.
        {full, 255, 255, full.substr(0, 254)},
        {full, 200, 100, full.substr(0, 199)},
        {full, 200, 55, full.substr(0, 199) + full.substr(254)},
        {full, 200, 56, full.substr(0, 199)},
        {full, 200, 54, full.substr(0, 199) + full.substr(253)},
    };
    for (const Case& c : cases) {
        // Only the first ten characters go into the trace, with the full length beside them, so
        // that a failure on the 255-character string stays readable.
        SCOPED_TRACE("length " + std::to_string(c.text.size()) + " \"" + c.text.substr(0, 10) +
                     "\" index " + std::to_string(c.index) + " count " + std::to_string(c.count));
        BoundedString s = bounded(c.text);
        textlib::deleteChars(s, static_cast<std::uint8_t>(c.index),
                             static_cast<std::uint8_t>(c.count));
        EXPECT_EQ(plain(s), c.expected);
    }
}

TEST(CopySubstring, CopiesAtMostCountFromStartAndAgreesWithTheView) {
    struct Case {
        std::string src;
        int start;
        int count;
        std::string expected;
    };
    const std::string full = positions255();
    // The count is cut to what is left: from position 5 of "abcdef" a count of 10 gives "ef", and
    // from position 200 of 255 a count of 100 gives the last 56 characters. A start just past the
    // end gives an empty string. Codes of 0 are copied like any other character and do not end the
    // text.
    const std::vector<Case> cases = {
        {"abcdef", 0, 3, "abc"},
        {"abcdef", 1, 3, "abc"},
        {"abcdef", 5, 10, "ef"},
        {"abcdef", 6, 1, "f"},
        {"abcdef", 7, 1, ""},
        {"abcdef", 8, 1, ""},
        {"abcdef", 2, 0, ""},
        {"abcdef", 0, 0, ""},
        {"abcdef", 1, 255, "abcdef"},
        {"abcdef", 255, 255, ""},
        {"", 0, 5, ""},
        {"", 1, 0, ""},
        {"a\0b\0"s, 2, 3, "\0b\0"s},
        {full, 1, 255, full},
        {full, 255, 255, full.substr(254)},
        {full, 200, 100, full.substr(199)},
        {full, 100, 10, full.substr(99, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.src.size()) + " \"" + c.src.substr(0, 10) +
                     "\" start " + std::to_string(c.start) + " count " + std::to_string(c.count));
        const BoundedString src = bounded(c.src);
        // The destination begins as nine '#', so a copy that appends, or that returns early on an
        // empty result without resetting the length, fails the comparison.
        BoundedString dest = filledWithJunk();
        dest.length = 9;
        textlib::copySubstring(dest, src, static_cast<std::uint8_t>(c.start),
                               static_cast<std::uint8_t>(c.count));
        EXPECT_EQ(plain(dest), c.expected);
        EXPECT_EQ(plain(src), c.src);

        // The view gets the same start and count as the copy, so both must treat start 0, a start
        // past the end and an oversized count alike.
        TextView view = textlib::substringView(src, static_cast<std::uint8_t>(c.start),
                                               static_cast<std::uint8_t>(c.count));
        EXPECT_EQ(plain(view), plain(dest));
        if (view.length > 0) {
            // Seen in place: the view points into the source at Start.
            int first = c.start == 0 ? 1 : c.start;
            // Start is a position from 1 and chars is indexed from 0, so start 5 must point at
            // chars + 4. Comparing addresses, not just text, shows that nothing was copied.
            EXPECT_EQ(view.chars, src.chars + (first - 1));
        }
    }
}

TEST(TrimTrailingBlanks, RemovesOnlySpaceTabLfVtFfAtTheEnd) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Trimming stops at the first character from the end that is not a blank. In "ab \r " only the
    // last space goes, because the CR shields the space before it. The string of 255 spaces checks
    // that the cut stops at length 0.
    const std::vector<Case> cases = {
        {"ab \t\f", "ab"},
        {"ab\n\v", "ab"},
        {" \t  \t", ""},
        {"", ""},
        {"ab\r", "ab\r"},  // CR is not a blank
        {"ab \r ", "ab \r"},
        {"  ab", "  ab"},
        {"a b \t c", "a b \t c"},
        {"ab\0"s, "ab\0"s},
        {"ab\xA0", "ab\xA0"},  // 160 is no blank, though it reduces to space in lexical order
        {std::string(255, ' '), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        BoundedString s = bounded(c.text);
        textlib::trimTrailingBlanks(s);
        EXPECT_EQ(plain(s), c.expected);
    }
}

TEST(UpperCase, FoldsOnlyLowerCaseAsciiLetters) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The third case holds the direct neighbours of both letter ranges, 96 and 123 around a..z and
    // 64 and 91 around A..Z, where a range test that is off by one would show. Codes above 127
    // stay as they are, although the lexical order folds them.
    const std::vector<Case> cases = {
        {"abcxyz", "ABCXYZ"},
        {"Hello, World 1", "HELLO, WORLD 1"},
        {"`{@[", "`{@["},
        {"\xE1\xE9", "\xE1\xE9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        BoundedString s = bounded(c.text);
        textlib::upperCase(s);
        EXPECT_EQ(plain(s), c.expected);
    }
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        BoundedString s = bounded(std::string(1, static_cast<char>(code)));
        textlib::upperCase(s);
        int expected = (code >= 'a' && code <= 'z') ? code - 32 : code;
        // This has to stop the test on failure, since chars[0] is part of the string only when the
        // length is 1.
        ASSERT_EQ(s.length, 1);
        EXPECT_EQ(s.chars[0], expected);
    }
}

TEST(CopyString, ReplacesTheWholeDestination) {
    const std::string full = positions255();
    // The ten 'z' in the destination are longer than most of these texts, so a copy that did not
    // also take over the length would leave some behind.
    for (const std::string& text : {"abc"s, ""s, "\0\0"s, full}) {
        SCOPED_TRACE("length " + std::to_string(text.size()));
        BoundedString dest = bounded("zzzzzzzzzz");
        textlib::copyString(dest, bounded(text));
        EXPECT_EQ(plain(dest), text);
    }

    // copyString also takes an ArgumentString. Only three characters are set here, so the copy has
    // to go by the length, and the mixed case must come through unchanged.
    textlib::ArgumentString argument;
    argument.length = 3;
    argument.chars[0] = 'a';
    argument.chars[1] = 'B';
    argument.chars[2] = 'c';
    BoundedString dest = bounded("zzzzzz");
    textlib::copyString(dest, argument);
    EXPECT_EQ(plain(dest), "aBc");
}

TEST(ClearStringAndIsEmpty, EmptyMeansLengthZero) {
    BoundedString s = bounded("abc");
    EXPECT_FALSE(textlib::isEmpty(s));
    textlib::clearString(s);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(textlib::isEmpty(s));

    EXPECT_FALSE(textlib::isEmpty(bounded("\0"s)));  // code 0 is a character
    EXPECT_TRUE(textlib::isEmpty(TextView()));
}

TEST(LexicalKey, IsClassTimes256PlusTheFoldedSevenBitCode) {
    struct Case {
        int code;
        int expected;
    };
    // The class is the character code of its digit, so 'A' in class '4' gives 52 * 256 + 65 =
    // 13377. Codes above 127 lose their high bit first: 233 becomes 105, which is 'i', and folds
    // to 73, 'I'. In the same way 176 becomes 48 and ranks as the digit '0'.
    const std::vector<Case> cases = {
        {'A', 52 * 256 + 65}, {'a', 52 * 256 + 65},  {'Z', 52 * 256 + 90}, {'1', 50 * 256 + 49},
        {0, 48 * 256 + 0},    {127, 48 * 256 + 127}, {' ', 49 * 256 + 32}, {'~', 49 * 256 + 126},
        {'`', 49 * 256 + 96}, {233, 52 * 256 + 73},  {193, 52 * 256 + 65}, {160, 49 * 256 + 32},
        {130, 48 * 256 + 2},  {255, 48 * 256 + 127}, {176, 50 * 256 + 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        EXPECT_EQ(textlib::lexicalKey(static_cast<std::uint8_t>(c.code)), c.expected);
    }

    // The result is the difference of the two keys, not just a sign: '1' is 50 * 256 + 49 = 12849
    // and '-' is 49 * 256 + 45 = 12589, which leaves 260. Code 127 goes before the space despite
    // its higher code, because its class is lower.
    EXPECT_EQ(textlib::compareLexicalChars('1', '-'), 260);
    EXPECT_EQ(textlib::compareLexicalChars('-', '1'), -260);
    EXPECT_EQ(textlib::compareLexicalChars('a', 'B'), -1);
    EXPECT_LT(textlib::compareLexicalChars(127, ' '), 0);
    EXPECT_EQ(textlib::compareLexicalChars(233, 'I'), 0);
}

// Control, then punctuation, then digits, then letters, each in code order;
// a..z fold onto A..Z and 128..255 count as their low seven bits.
TEST(LexicalKey, OrdersEveryCodeAsControlPunctuationDigitsLetters) {
    std::vector<int> order;
    auto run = [&order](int first, int last) {
        for (int c = first; c <= last; ++c) order.push_back(c);
    };
    // The runs list the codes in the order their keys must rise. The 26 lower-case letters are
    // left out because their keys equal those of the capitals, which would break the strict
    // comparison of neighbours below; that leaves 102 codes.
    run(0, 31);
    run(127, 127);
    run(32, 47);
    run(58, 64);
    run(91, 96);
    run(123, 126);
    run(48, 57);
    run(65, 90);
    ASSERT_EQ(order.size(), 128u - 26u);
    for (std::size_t i = 1; i < order.size(); ++i) {
        SCOPED_TRACE("code " + std::to_string(order[i - 1]) + " before " +
                     std::to_string(order[i]));
        EXPECT_LT(textlib::lexicalKey(static_cast<std::uint8_t>(order[i - 1])),
                  textlib::lexicalKey(static_cast<std::uint8_t>(order[i])));
        EXPECT_LT(textlib::compareLexicalChars(static_cast<std::uint8_t>(order[i - 1]),
                                               static_cast<std::uint8_t>(order[i])),
                  0);
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        EXPECT_EQ(textlib::compareLexicalChars(static_cast<std::uint8_t>(c),
                                               static_cast<std::uint8_t>(c - 32)),
                  0)
            << c;
    }
    for (int c = 128; c <= 255; ++c) {
        EXPECT_EQ(textlib::lexicalKey(static_cast<std::uint8_t>(c)),
                  textlib::lexicalKey(static_cast<std::uint8_t>(c - 128)))
            << c;
    }
}

// ---- Class tables ------------------------------------------------------------

int expectedCharClass(int c) {
    // Each test relies on the ones before it having failed, so one upper limit per range is enough
    // and the order must be kept. Lower case is class '3' here and upper case '4'; lexicalKey
    // still gives 'a' class '4', since it folds the letter.
    if (c <= 31) return '0';
    if (c <= 47) return '1';
    if (c <= 57) return '2';
    if (c <= 64) return '1';
    if (c <= 90) return '4';
    if (c <= 96) return '1';
    if (c <= 122) return '3';
    if (c <= 126) return '1';
    if (c == 127) return '0';
    return ' ';
}

int expectedScanClass(int c) {
    // The digits do not share one class here: '0' to '7' are '2', while '8' and '9' are '3'
    // together with A to F in both cases. From G on, letters fall into class '1' with the
    // punctuation.
    if (c <= 8) return ' ';
    if (c <= 13) return '0';
    if (c <= 31) return ' ';
    if (c == 32) return '0';
    if (c <= 47) return '1';
    if (c <= 55) return '2';
    if (c <= 57) return '3';
    if (c <= 64) return '1';
    if (c <= 70) return '3';
    if (c <= 96) return '1';
    if (c <= 102) return '3';
    if (c <= 126) return '1';
    return ' ';
}

TEST(ClassTables, EveryCodeHasTheClassOfItsRange) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c <= 255; ++c) {
        SCOPED_TRACE("code " + std::to_string(c));
        EXPECT_EQ(textlib::CharClassTable[static_cast<std::size_t>(c)], expectedCharClass(c));
        EXPECT_EQ(textlib::ScanClassTable[static_cast<std::size_t>(c)], expectedScanClass(c));
    }
}

TEST(CharacterTests, DigitsAndSeparatorsOverEveryCode) {
    for (int c = 0; c <= 255; ++c) {
        SCOPED_TRACE("code " + std::to_string(c));
        auto code = static_cast<std::uint8_t>(c);
        EXPECT_EQ(textlib::isDigit(code), c >= '0' && c <= '9');
        // CR, code 13, counts as a separator here, although trimTrailingBlanks does not remove it
        // as a blank.
        EXPECT_EQ(textlib::isSeparator(code), (c >= 9 && c <= 13) || c == ' ');
    }
}

}  // namespace
