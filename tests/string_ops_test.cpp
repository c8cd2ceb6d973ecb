// The further operations on short strings: appending and padding, searching,
// case and blank handling, splitting, reversal, conversion from C text and
// the case-insensitive comparison.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "string_ops.h"
#include "text_helpers.h"

namespace {

using namespace std::string_literals;
using textlib::BoundedString;
using textlib::TextView;
using unit::bounded;
using unit::plain;
using unit::positions255;
using unit::sign;

// Works by building a new string from the reverse iterators, so zero codes in the middle are
// carried over. It gives the expected results for reverseString without calling the code under
// test.
std::string reversed(std::string s) { return std::string(s.rbegin(), s.rend()); }

// Uses the count constructor, so code 0 gives a string of length 1 and not an empty one. Codes
// above 127 may turn negative as char, but bounded casts each character to uint8_t, so 233 arrives
// in the short string as 233 again.
std::string code(int c) { return std::string(1, static_cast<char>(c)); }

// A string with guard bytes right behind its 255 characters, and junk after
// its length, so that a write beyond the capacity or a result that picks up
// stale bytes shows in every build.
struct Guarded {
    // Must stay the first member: members are laid out in the order they are declared, and only
    // with the guard behind it does a write past the last character land in bytes that
    // expectGuardIntact looks at.
    BoundedString s;
    std::array<std::uint8_t, 8> guard;
};

constexpr std::uint8_t GuardByte = 0xA5;

// Builds the operand for nearly all the tests here. The text may have at most 255 characters,
// since bounded narrows the size to a uint8_t but still copies each character. Every call
// allocates a new object that the caller owns, so no case sees bytes left by another.
std::unique_ptr<Guarded> guarded(const std::string& text) {
    auto g = std::make_unique<Guarded>();
    g->s = bounded(text);
    // Has to follow the assignment above, which replaces the whole string object and would wipe
    // the junk out again. For "ab" it fills indexes 2 to 254; for a text of 255 characters it does
    // nothing. The search for '#' in "ab" relies on this filler: the answer must be 0 although '#'
    // lies right behind the length.
    for (std::size_t i = text.size(); i < 255; ++i) g->s.chars[i] = '#';
    g->guard.fill(GuardByte);
    return g;
}

void expectGuardIntact(const Guarded& g) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the report shows how many of the eight
    // bytes were overwritten and not just the first.
    for (std::uint8_t b : g.guard) EXPECT_EQ(b, GuardByte) << "written beyond the capacity";
}

using Change = std::function<void(BoundedString&)>;

// One operation that changes a string in place, with the string it should
// leave behind.
struct ChangeCase {
    std::string what;
    std::string text;
    // Some of these functions capture locals of the test by reference, such as the full-length
    // string, so a case must be run before the test that built it returns.
    Change change;
    std::string expected;
};

// Shared by the tests of operations that work in place. Each case gets its own guarded string, the
// operation is applied once, and then the result and the guard are checked separately, so a
// correct result with an overrun behind it still fails.
void runChangeCases(const std::vector<ChangeCase>& cases) {
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what + " (length " + std::to_string(c.text.size()) + ")");
        auto g = guarded(c.text);
        c.change(g->s);
        // plain takes exactly as many characters as the length says, so this one comparison covers
        // both the length and the contents, zero codes included. Junk picked up by too great a
        // length shows here as '#'.
        EXPECT_EQ(plain(g->s), c.expected);
        expectGuardIntact(*g);
    }
}

// ---- Appending and padding -------------------------------------------------

TEST(StringOps, AppendPadAndSetStopAtTheFullLengthAndTheEnd) {
    using namespace textlib;
    // Since the character at position p has code p, a result that is shifted, cut short or
    // overwritten differs from the expected text. A string of one repeated character would hide a
    // shift.
    const std::string full = positions255();
    // Leaves room for exactly five more characters. Appending "0123456789" therefore gives "01234"
    // for n of 5, 6, 10 and 255 alike, where the capacity decides, and "0123" for n of 4, where n
    // decides.
    const std::string s250(250, 'd');
    const std::string src10 = "0123456789";
    // Expected texts with a zero code need the s suffix, because a plain literal would end at the
    // first zero: "ab\0"s has three characters, "ab\0" converted to a string only two. The case
    // that appends a string to itself has one object as source and destination, so the source must
    // count as "abc" throughout although the destination grows. setCharAt counts from 1 and never
    // lengthens the string: on "abc", index 3 gives "abX", while 0 and 4 change nothing.
    const std::vector<ChangeCase> cases = {
        {"appendChar on ab", "ab", [](BoundedString& s) { appendChar(s, 'x'); }, "abx"},
        {"appendChar on empty", "", [](BoundedString& s) { appendChar(s, 'x'); }, "x"},
        {"appendChar code 0", "ab", [](BoundedString& s) { appendChar(s, 0); }, "ab\0"s},
        {"appendChar code 233", "ab", [](BoundedString& s) { appendChar(s, 233); }, "ab\xE9"},
        {"appendChar on 254", full.substr(0, 254), [](BoundedString& s) { appendChar(s, 'x'); },
         full.substr(0, 254) + "x"},
        {"appendChar on 255", full, [](BoundedString& s) { appendChar(s, 'x'); }, full},

        {"appendChars n 0", "ab", [](BoundedString& s) { appendChars(s, bounded("xyz"), 0); },
         "ab"},
        {"appendChars empty Src", "ab", [](BoundedString& s) { appendChars(s, bounded(""), 10); },
         "ab"},
        {"appendChars n below Src", "ab",
         [](BoundedString& s) { appendChars(s, bounded("xyz"), 2); }, "abxy"},
        {"appendChars n above Src", "ab",
         [](BoundedString& s) { appendChars(s, bounded("xyz"), 255); }, "abxyz"},
        {"appendChars into empty", "",
         [](BoundedString& s) { appendChars(s, bounded("\0\xFF"s), 2); }, "\0\xFF"s},
        {"appendChars 250 + 10, n 10", s250,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 10); }, s250 + "01234"},
        {"appendChars 250 + 10, n 255", s250,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 255); }, s250 + "01234"},
        {"appendChars 250 + 10, n 6", s250,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 6); }, s250 + "01234"},
        {"appendChars 250 + 10, n 5", s250,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 5); }, s250 + "01234"},
        {"appendChars 250 + 10, n 4", s250,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 4); }, s250 + "0123"},
        {"appendChars onto 255", full,
         [&](BoundedString& s) { appendChars(s, bounded(src10), 10); }, full},
        {"appendChars 255 onto empty", "",
         [&](BoundedString& s) { appendChars(s, bounded(full), 255); }, full},
        {"appendChars of itself", "abc", [](BoundedString& s) { appendChars(s, s, 255); },
         "abcabc"},

        {"padToLength shorter Length", "abcd", [](BoundedString& s) { padToLength(s, '.', 2); },
         "abcd"},
        {"padToLength equal Length", "abcd", [](BoundedString& s) { padToLength(s, '.', 4); },
         "abcd"},
        {"padToLength Length 0", "", [](BoundedString& s) { padToLength(s, '.', 0); }, ""},
        {"padToLength ab to 5", "ab", [](BoundedString& s) { padToLength(s, '.', 5); }, "ab..."},
        {"padToLength with code 0", "a", [](BoundedString& s) { padToLength(s, 0, 3); }, "a\0\0"s},
        {"padToLength empty to 255", "", [](BoundedString& s) { padToLength(s, '*', 255); },
         std::string(255, '*')},
        {"padToLength 254 to 255", full.substr(0, 254),
         [](BoundedString& s) { padToLength(s, '*', 255); }, full.substr(0, 254) + "*"},

        {"setCharAt Index 0", "abc", [](BoundedString& s) { setCharAt(s, 'X', 0); }, "abc"},
        {"setCharAt Index 1", "abc", [](BoundedString& s) { setCharAt(s, 'X', 1); }, "Xbc"},
        {"setCharAt Index = length", "abc", [](BoundedString& s) { setCharAt(s, 'X', 3); }, "abX"},
        {"setCharAt Index = length + 1", "abc", [](BoundedString& s) { setCharAt(s, 'X', 4); },
         "abc"},
        {"setCharAt Index 255 beyond", "abc", [](BoundedString& s) { setCharAt(s, 'X', 255); },
         "abc"},
        {"setCharAt on empty", "", [](BoundedString& s) { setCharAt(s, 'X', 1); }, ""},
        {"setCharAt code 0", "abc", [](BoundedString& s) { setCharAt(s, 0, 2); }, "a\0c"s},
        {"setCharAt Index 255 of 255", full, [](BoundedString& s) { setCharAt(s, 'X', 255); },
         full.substr(0, 254) + "X"},
    };
    runChangeCases(cases);
}

// ---- Searching -------------------------------------------------------------

TEST(StringOps, FindGivesTheOneBasedPositionOrZero) {
    using namespace textlib;
    using Find = std::function<int(TextView)>;
    struct Case {
        std::string what;
        std::string text;
        Find find;
        // The position counted from 1, so that 0 is free to mean not found.
        int expected;
    };
    const std::string full = positions255();
    // With every character equal, the end a search starts from decides the answer: the last 'a' is
    // at 255, the last match of a one-character pattern is also at 255, and a pattern of all 255
    // characters fits only at 1.
    const std::string as255(255, 'a');
    // The text with codes 193 and 225 is written in octal because a hex escape takes every hex
    // digit that follows, so the letter a after \xE1 would become part of it. Matches may overlap:
    // "aa" fits "aaaa" at 1, 2 and 3, so the last is 3. An empty pattern is never found, not even
    // in an empty text. full.substr(253) holds codes 254 and 255, hence the expected position 254.
    const std::vector<Case> cases = {
        {"findChar first of two", "abcabc", [](TextView s) { return findChar(s, 'b'); }, 2},
        {"findChar at position 1", "abc", [](TextView s) { return findChar(s, 'a'); }, 1},
        {"findChar none", "abc", [](TextView s) { return findChar(s, 'x'); }, 0},
        {"findChar empty", "", [](TextView s) { return findChar(s, 0); }, 0},
        {"findChar code 0", "a\0b"s, [](TextView s) { return findChar(s, 0); }, 2},
        {"findChar exact case", "abc", [](TextView s) { return findChar(s, 'A'); }, 0},
        {"findChar code 233", "ei\xE9", [](TextView s) { return findChar(s, 233); }, 3},
        {"findChar at 255", full, [](TextView s) { return findChar(s, 255); }, 255},
        {"findChar not past the length", "ab", [](TextView s) { return findChar(s, '#'); }, 0},

        {"findLastChar last of two", "abcabc", [](TextView s) { return findLastChar(s, 'b'); }, 5},
        {"findLastChar only the first", "abc", [](TextView s) { return findLastChar(s, 'a'); }, 1},
        {"findLastChar none", "abc", [](TextView s) { return findLastChar(s, 'x'); }, 0},
        {"findLastChar empty", "", [](TextView s) { return findLastChar(s, 0); }, 0},
        {"findLastChar of 255 equal", as255, [](TextView s) { return findLastChar(s, 'a'); }, 255},
        {"findLastChar code 1 of 255", full, [](TextView s) { return findLastChar(s, 1); }, 1},

        {"findCharIgnoreCase upper finds lower", "xyza",
         [](TextView s) { return findCharIgnoreCase(s, 'A'); }, 4},
        {"findCharIgnoreCase lower finds upper", "xyzA",
         [](TextView s) { return findCharIgnoreCase(s, 'a'); }, 4},
        {"findCharIgnoreCase first of either case", "bBb",
         [](TextView s) { return findCharIgnoreCase(s, 'B'); }, 1},
        {"findCharIgnoreCase skips 193 and 225", "\301\341a",
         [](TextView s) { return findCharIgnoreCase(s, 'A'); }, 3},
        {"findCharIgnoreCase 233 is no i", "\xE9",
         [](TextView s) { return findCharIgnoreCase(s, 'i'); }, 0},
        {"findCharIgnoreCase 233 finds 233", "I\xE9",
         [](TextView s) { return findCharIgnoreCase(s, 233); }, 2},
        {"findCharIgnoreCase 201 is no 233", "\xC9",
         [](TextView s) { return findCharIgnoreCase(s, 233); }, 0},
        {"findCharIgnoreCase [ is no {", "{", [](TextView s) { return findCharIgnoreCase(s, '['); },
         0},
        {"findCharIgnoreCase @ is no `", "`", [](TextView s) { return findCharIgnoreCase(s, '@'); },
         0},
        {"findCharIgnoreCase empty", "", [](TextView s) { return findCharIgnoreCase(s, 'a'); }, 0},

        {"findLastSubstring equal strings", "abc",
         [](TextView s) { return findLastSubstring(s, bounded("abc")); }, 1},
        {"findLastSubstring Pattern longer", "ab",
         [](TextView s) { return findLastSubstring(s, bounded("abc")); }, 0},
        {"findLastSubstring empty Pattern", "abc",
         [](TextView s) { return findLastSubstring(s, bounded("")); }, 0},
        {"findLastSubstring empty Text", "",
         [](TextView s) { return findLastSubstring(s, bounded("a")); }, 0},
        {"findLastSubstring both empty", "",
         [](TextView s) { return findLastSubstring(s, bounded("")); }, 0},
        {"findLastSubstring overlapping", "aaaa",
         [](TextView s) { return findLastSubstring(s, bounded("aa")); }, 3},
        {"findLastSubstring last of two", "abcabc",
         [](TextView s) { return findLastSubstring(s, bounded("abc")); }, 4},
        {"findLastSubstring only at 1", "abxxx",
         [](TextView s) { return findLastSubstring(s, bounded("ab")); }, 1},
        {"findLastSubstring at the end", "xxab",
         [](TextView s) { return findLastSubstring(s, bounded("ab")); }, 3},
        {"findLastSubstring partial match", "abcab",
         [](TextView s) { return findLastSubstring(s, bounded("abd")); }, 0},
        {"findLastSubstring exact case", "ABC",
         [](TextView s) { return findLastSubstring(s, bounded("abc")); }, 0},
        {"findLastSubstring code 0", "a\0b\0"s,
         [](TextView s) { return findLastSubstring(s, bounded("\0"s)); }, 4},
        {"findLastSubstring end of 255", full,
         [&](TextView s) { return findLastSubstring(s, bounded(full.substr(253))); }, 254},
        {"findLastSubstring 255 in 255", as255,
         [&](TextView s) { return findLastSubstring(s, bounded(as255)); }, 1},
        {"findLastSubstring 1 in 255", as255,
         [](TextView s) { return findLastSubstring(s, bounded("a")); }, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = guarded(c.text);
        EXPECT_EQ(c.find(g->s), c.expected);
        // A search must leave its text as it was, so the string is compared with the original
        // after the call.
        EXPECT_EQ(plain(g->s), c.text);
    }
}

// ---- Case and blanks -------------------------------------------------------

TEST(StringOps, LowerCaseAndBlankRemovalTouchOnlyTheirCharacters) {
    using namespace textlib;
    const Change lower = [](BoundedString& s) { lowerCase(s); };
    const Change remove = [](BoundedString& s) { removeBlanks(s); };
    const Change trim = [](BoundedString& s) { trimLeadingBlanks(s); };
    // Five codes count as blanks: space, tab, line feed, vertical tab and form feed. Carriage
    // return, code 0 and code 160 do not, so trimming " \rab" stops at the carriage return and
    // leaves "\rab". The rows of 255 blanks must come out with length 0, and 254 tabs before an x
    // make the trim move the very last character to the front.
    const std::vector<ChangeCase> cases = {
        {"lowerCase letters", "ABC xyz MiXeD", lower, "abc xyz mixed"},
        {"lowerCase leaves punctuation", "@[\\]^_`{", lower, "@[\\]^_`{"},
        {"lowerCase leaves 128..255", "\xC1\xC9\xE1", lower, "\xC1\xC9\xE1"},
        {"lowerCase empty", "", lower, ""},
        {"lowerCase 255", std::string(255, 'Q'), lower, std::string(255, 'q')},

        {"removeBlanks all five", " a \tb\nc\vd\fe ", remove, "abcde"},
        {"removeBlanks keeps CR", "\ra\rb \r", remove, "\ra\rb\r"},
        {"removeBlanks keeps 0 and 160", "\0 \xA0"s, remove, "\0\xA0"s},
        {"removeBlanks blanks only", " \t\n\v\f", remove, ""},
        {"removeBlanks 255 blanks", std::string(255, ' '), remove, ""},
        {"removeBlanks none", "abc", remove, "abc"},
        {"removeBlanks empty", "", remove, ""},

        {"trimLeadingBlanks all five", " \t\n\v\fab c ", trim, "ab c "},
        {"trimLeadingBlanks leading CR", "\r ab", trim, "\r ab"},
        {"trimLeadingBlanks CR after blanks", " \rab", trim, "\rab"},
        {"trimLeadingBlanks blanks only", "\t  \t", trim, ""},
        {"trimLeadingBlanks 255 blanks", std::string(255, ' '), trim, ""},
        {"trimLeadingBlanks 254 blanks then x", std::string(254, '\t') + "x", trim, "x"},
        {"trimLeadingBlanks none", "ab ", trim, "ab "},
        {"trimLeadingBlanks empty", "", trim, ""},
    };
    runChangeCases(cases);
}

// Only A..Z and a..z ever fold: in particular 91..96 and 123..126, which lie
// 32 codes from each other, and the codes 128..255 stay themselves.
TEST(StringOps, CaseFoldingTouchesOnlyAsciiLetters) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int c = 0; c <= 255; ++c) {
        SCOPED_TRACE("code " + std::to_string(c));
        BoundedString s = bounded(code(c));
        textlib::lowerCase(s);
        // Checks one code at a time against the rule itself: 'A' is 65 and must become 97, while
        // '[' is 91 and must stay 91 although '{' lies 32 above it.
        EXPECT_EQ(s.chars[0], (c >= 'A' && c <= 'Z') ? c + 32 : c);

        // The only other code that may match c. For 'a', 97, it is 65; for a code that is no
        // letter it is -1, which no value of the inner loop equals, so such a code matches nothing
        // but itself.
        int partner = (c >= 'A' && c <= 'Z') ? c + 32 : (c >= 'a' && c <= 'z') ? c - 32 : -1;
        for (int other = 0; other <= 255; ++other) {
            // The text searched is one character long, so a hit can only be position 1 and a miss
            // is 0. For c = 225 and other = 193 the codes are 32 apart, but neither is an ASCII
            // letter, so 0 is expected.
            int expected = (other == c || other == partner) ? 1 : 0;
            // Compared by hand over all 65536 pairs, with the failure message built only for a
            // pair that disagrees.
            if (textlib::findCharIgnoreCase(bounded(code(other)), static_cast<std::uint8_t>(c)) !=
                expected) {
                ADD_FAILURE() << "findCharIgnoreCase of code " << c << " in code " << other;
            }
        }
    }
}

// ---- Splitting and reversal ------------------------------------------------

TEST(StringOps, SplitFirstWordAndReverseString) {
    enum class Op { Split, Reverse };
    struct Case {
        Op op;
        std::string text;
        std::string rest;  // what S holds afterwards
        // Left empty in the reversal rows, where it is not looked at.
        std::string word;  // what Word receives (splitting only)
    };
    const std::string full = positions255();
    const std::string word255(255, 'w');
    // Splitting drops the blanks before the word but keeps those after it in the rest. "first
    // second" gives "first" and leaves " second"; splitting that gives "second" and leaves
    // nothing. A text of blanks only gives an empty word and an empty rest, so repeated splitting
    // comes to an end even after trailing blanks.
    const std::vector<Case> cases = {
        {Op::Split, "first second", " second", "first"},
        {Op::Split, " second", "", "second"},
        {Op::Split, "  \t lead word", " word", "lead"},
        {Op::Split, "a\tb", "\tb", "a"},
        {Op::Split, "ab \t\n cd", " \t\n cd", "ab"},
        {Op::Split, "ab\rcd ef", " ef", "ab\rcd"},
        {Op::Split, "\rab", "", "\rab"},
        {Op::Split, "word", "", "word"},
        {Op::Split, "word ", " ", "word"},
        {Op::Split, "\0 x"s, " x", "\0"s},
        {Op::Split, "\xA0x y", " y", "\xA0x"},
        {Op::Split, "", "", ""},
        {Op::Split, " \t\f ", "", ""},
        {Op::Split, std::string(255, ' '), "", ""},
        {Op::Split, word255, "", word255},
        {Op::Split, " " + word255.substr(1), "", word255.substr(1)},
        {Op::Split, word255.substr(1) + " ", " ", word255.substr(1)},

        {Op::Reverse, "", "", ""},
        {Op::Reverse, "a", "a", ""},
        {Op::Reverse, "ab", "ba", ""},
        {Op::Reverse, "abc", "cba", ""},
        {Op::Reverse, "abcd", "dcba", ""},
        {Op::Reverse, "a\0\xFF"s, "\xFF\0a"s, ""},
        {Op::Reverse, full, reversed(full), ""},
        {Op::Reverse, full.substr(0, 254), reversed(full.substr(0, 254)), ""},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters go into the trace, so the rows of 254 and 255 characters
        // stay readable; the length tells them apart.
        SCOPED_TRACE((c.op == Op::Split ? "splitFirstWord of \"" : "reverseString of \"") +
                     c.text.substr(0, 20) + "\" (length " + std::to_string(c.text.size()) + ")");
        auto s = guarded(c.text);
        if (c.op == Op::Split) {
            // Starts with old contents so that a split that finds no word must actively empty it:
            // for "" and for blanks only, "stale" may not survive.
            auto word = guarded("stale");
            textlib::splitFirstWord(word->s, s->s);
            EXPECT_EQ(plain(word->s), c.word);
            expectGuardIntact(*word);
        } else {
            textlib::reverseString(s->s);
        }
        EXPECT_EQ(plain(s->s), c.rest);
        expectGuardIntact(*s);
    }
}

// ---- Conversion from zero-terminated text ----------------------------------

// Each sequence lies in a heap block of exactly its own size, with no
// terminator added, so that a read beyond the codes given shows under the
// address sanitizer.
TEST(StringOps, StringFromZeroTerminatedStopsAtZeroOr254) {
    struct Case {
        std::string what;
        // Holds the exact codes handed over, including any final zero, which is written out in the
        // row because the string's own terminator is not part of its size.
        std::optional<std::string> bytes;  // nullopt: the null reference
        std::string expected;
    };
    const std::string x254(254, 'x');
    // The result is cut at 254 characters, one below the capacity of 255. With 254 codes and a
    // zero everything is kept; with 255 codes the final y is dropped, whether or not a zero
    // follows it.
    const std::vector<Case> cases = {
        {"null", std::nullopt, ""},
        {"begins with 0", "\0abc"s, ""},
        {"only 0", "\0"s, ""},
        {"abc", "abc\0"s, "abc"},
        {"stops at the first 0", "ab\0cd\0"s, "ab"},
        {"high codes", "\x80\xE9\xFF\0"s, "\x80\xE9\xFF"},
        {"253 codes", std::string(253, 'x') + "\0"s, std::string(253, 'x')},
        {"254 codes", x254 + "\0"s, x254},
        {"255 codes then 0", x254 + "y\0"s, x254},
        {"255 codes, no 0", x254 + "y", x254},
        {"300 codes", std::string(300, 'x') + "\0"s, x254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old contents make the null case and the texts that begin with zero meaningful: the
        // conversion must set the length to 0 and not just return.
        auto dest = guarded("stale");
        if (!c.bytes) {
            textlib::stringFromZeroTerminated(dest->s, nullptr);
        } else {
            // Passing c_str() instead would always supply a zero behind the last code and so hide
            // a read past the 255 codes of the row that has none. The block is freed at the end of
            // this branch, so the later check also needs the characters to have been copied.
            std::unique_ptr<char[]> block(new char[c.bytes->size()]);
            std::memcpy(block.get(), c.bytes->data(), c.bytes->size());
            textlib::stringFromZeroTerminated(dest->s, block.get());
        }
        EXPECT_EQ(plain(dest->s), c.expected);
        expectGuardIntact(*dest);
    }
}

}  // namespace
