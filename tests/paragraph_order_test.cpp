// The paragraph sorter's comparison of two paragraphs and its sort of the
// paragraph table, on paragraphs built straight into the item arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "frame.h"
#include "item_arena.h"
#include "paragraph_key.h"
#include "paragraph_order.h"
#include "paragraph_store.h"
#include "text_helpers.h"

namespace {

using karvelin::ParagraphLine;
using unit::KeySetting;
using unit::sign;
using Lines = std::vector<std::string>;

// Sets the global key directly, without the option reader, so a test can use values whatever the
// option grammar makes of them. The seven members are all overwritten, so nothing of an earlier
// key remains and no reset is needed between cases.
void applyKey(const KeySetting& k) {
    karvelin::Key.firstLine = static_cast<std::int16_t>(k.firstLine);
    karvelin::Key.lineCount = static_cast<std::int16_t>(k.lineCount);
    // The column members are narrowed to 8 bits and would wrap outside 0 to 255, 256 becoming 0.
    // Settings must stay in that range, or the key in force would differ from the one the test
    // names.
    karvelin::Key.firstColumn = static_cast<std::uint8_t>(k.firstColumn);
    karvelin::Key.columnCount = static_cast<std::uint8_t>(k.columnCount);
    karvelin::Key.direction = static_cast<std::int16_t>(k.direction);
    karvelin::Key.ignoreCase = k.ignoreCase;
    karvelin::Key.lexical = k.lexical;
}

// Makes a short label for failure messages: {"a", "b"} becomes [a|b]. Lines are cut to 12
// characters so that those of 200 and 255 characters do not flood the message.
std::string describe(const Lines& lines) {
    std::string text = "[";
    for (const std::string& line : lines) {
        // A size of 1 means that only the opening bracket is there, so no bar goes before the
        // first line.
        if (text.size() > 1) text += '|';
        text.append(line, 0, 12);
    }
    return text + "]";
}

// Owns the arena for the length of one test and gives the tests their way from plain strings to a
// sorted table. storeParagraph turns strings into linked lines, fillTable enters the first lines
// in the global table, and tableOrder translates the sorted table back into input positions.
// Arena, table and key are shared globals, so a case empties the store and applies its key before
// it stores paragraphs.
class ParagraphOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // The arena has to be taken before emptyStore, which opens it.
        textlib::takeArena();
        emptyStore();
        textlib::RunStatus = textlib::StatusOk;
        karvelin::setKeyDefaults();
    }
    // Pairs with takeArena in SetUp, so the next test can take the arena afresh.
    void TearDown() override { textlib::releaseArena(); }

    // An emptied arena and a store with no line, as a run starts.
    static void emptyStore() {
        // The arena is opened first because the paragraph store starts anew on top of it. Links
        // obtained before this call must not be used after it.
        textlib::openArena();
        karvelin::startParagraphs();
    }

    // A paragraph as the reader leaves it, stored through the store's own
    // record functions. Returns the link to its first line.
    static ParagraphLine storeParagraph(const Lines& lines) {
        // Stays NoLine when the list is empty or its first line cannot be stored, so the caller
        // gets no link to follow.
        ParagraphLine head = karvelin::NoLine;
        ParagraphLine last = karvelin::NoLine;
        for (const std::string& text : lines) {
            // The length is checked here because a line outside these limits would not be one the
            // sorter can meet. The failure is recorded without ending the test, as a function that
            // returns a value cannot use the ASSERT macros, and the paragraph stays cut short at
            // this point.
            if (text.empty() || text.size() > 255) {
                ADD_FAILURE() << "a stored line holds 1 to 255 characters";
                break;
            }
            ParagraphLine line = karvelin::storeLine(unit::bounded(text));
            // NoLine means that no record was made, so there is nothing to link and the loop has
            // to end.
            if (line == karvelin::NoLine) {
                ADD_FAILURE() << "arena full";
                break;
            }
            // linkBehind is given only the earlier line, so the line it attaches is the one just
            // stored. It must therefore run before another storeLine and before last moves on. The
            // first line has no predecessor and becomes the head instead.
            if (last != karvelin::NoLine) karvelin::linkBehind(last);
            else head = line;
            last = line;
        }
        return head;
    }

    // Fills the table with the paragraphs in this order.
    static std::vector<ParagraphLine> fillTable(const std::vector<Lines>& paragraphs) {
        // Collects the links in input order. Paragraphs have records of their own even when their
        // texts are equal, so a link identifies one paragraph and shows where a tie ended up.
        std::vector<ParagraphLine> heads;
        for (const Lines& p : paragraphs) heads.push_back(storeParagraph(p));
        // The copy checks no bound: the number of paragraphs must fit both the table's entries and
        // its signed 16-bit count.
        std::copy(heads.begin(), heads.end(), karvelin::ParagraphTable.entries);
        karvelin::ParagraphTable.count = static_cast<std::int16_t>(heads.size());
        // This list is separate from the table and keeps the input order while the table is
        // sorted. The index of a link in it is therefore the paragraph's input position.
        return heads;
    }

    // The input positions (from 0) of the paragraphs in table order.
    static std::vector<int> tableOrder(const std::vector<ParagraphLine>& heads) {
        std::vector<int> order;
        for (int i = 0; i < karvelin::ParagraphTable.count; ++i) {
            // Looks the link up by identity, not by text. For the input b, a the sorted table
            // holds the second head and then the first, which gives {1, 0}. A link that is not
            // among the heads gives heads.size(), a position that no correct order contains.
            auto at = std::find(heads.begin(), heads.end(), karvelin::ParagraphTable.entries[i]);
            order.push_back(static_cast<int>(at - heads.begin()));
        }
        return order;
    }

    // The paragraphs sorted under each key, as given, then already in that
    // order, then in the opposite one, against the plain stable sort.
    static void expectAgreement(const std::vector<std::pair<const char*, KeySetting>>& settings,
                                const std::vector<Lines>& paragraphs) {
        // Three rounds run for a key, and the result of one round is the input of the next.
        for (const auto& [what, key] : settings) {
            SCOPED_TRACE(what);
            // As generated, then already in this order, then in the opposite one.
            std::vector<Lines> input = paragraphs;
            for (const char* arrangement : {"as generated", "in order", "reversed"}) {
                SCOPED_TRACE(arrangement);
                // The paragraphs are stored again in each round, so the old records have to go
                // first. Otherwise the arena would fill up over the rounds and keys.
                emptyStore();
                applyKey(key);
                std::vector<ParagraphLine> heads = fillTable(input);
                // The expected order is worked out on a copy, since orderParagraphs rearranges the
                // table in place.
                std::vector<ParagraphLine> expected = heads;
                // Built from the global key, so it must follow applyKey; made earlier, it would
                // describe the previous key.
                const karvelin::ParagraphOrder order = karvelin::paragraphOrder(karvelin::Key);
                // Only a result below 0 counts as before, so equal paragraphs keep their input
                // order. The direction is already part of the result of compareParagraphs and must
                // not be applied a second time here.
                std::stable_sort(expected.begin(), expected.end(),
                                 [&order](ParagraphLine a, ParagraphLine b) {
                                     return karvelin::compareParagraphs(a, b, order) < 0;
                                 });
                karvelin::orderParagraphs();
                // Compares links, not texts, so two paragraphs with equal keys that changed places
                // are a failure even if they read the same.
                EXPECT_TRUE(
                    std::equal(expected.begin(), expected.end(), karvelin::ParagraphTable.entries));
                // Turns the sorted links back into strings through their index in heads, because
                // the links lose their meaning once the store is emptied for the next round.
                std::vector<Lines> next;
                for (ParagraphLine head : expected) {
                    next.push_back(input[static_cast<std::size_t>(
                        std::find(heads.begin(), heads.end(), head) - heads.begin())]);
                }
                input = next;
                // By now the input is in sorted order, and turning it round prepares the last
                // round. Paragraphs with equal keys are turned round as well, so the last round
                // expects them in the opposite order to the rounds before.
                if (std::string(arrangement) == "in order")
                    std::reverse(input.begin(), input.end());
            }
        }
    }
};

// Checks the fixture itself: if storeParagraph linked or cut lines wrongly, the comparisons in the
// other tests would say nothing about the sorter.
TEST_F(ParagraphOrder, FixtureParagraphsReadBackAsStored) {
    ParagraphLine head = storeParagraph({"first", "second line"});
    // An ASSERT, because the statements that follow read through this link.
    ASSERT_NE(head, karvelin::NoLine);
    textlib::TextView text = karvelin::lineText(head);
    // The view is a pointer to character codes with a length, so the string is built from both and
    // no terminating zero is relied on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.chars), text.length), "first");
    ParagraphLine second = karvelin::nextLine(head);
    ASSERT_NE(second, karvelin::NoLine);
    EXPECT_EQ(karvelin::lineText(second).length, 11);
    // The end of the chain is what lets a comparison notice that a paragraph has run out of lines.
    EXPECT_EQ(karvelin::nextLine(second), karvelin::NoLine);
}

// One pair of paragraphs under one key. The label names the rule the row stands for and appears in
// the failure message with both paragraphs.
struct CompareCase {
    const char* what;
    KeySetting key;
    Lines a;
    Lines b;
    int expectedSign;  // of compareParagraphs(a, b); (b, a) gives the opposite
};

TEST_F(ParagraphOrder, CompareParagraphsFollowsTheKey) {
    // These two differ only in column 201, so a comparison that looked at just the start of a line
    // would call them equal.
    const std::string long200a = std::string(200, 'x') + "a";
    const std::string long200b = std::string(200, 'x') + "b";
    // Lines of 255 characters, the longest that storeParagraph takes, which differ only in column
    // 255, the highest first column a key can name.
    const std::string long255a = std::string(254, 'q') + "a";
    const std::string long255b = std::string(254, 'q') + "b";
    const std::vector<CompareCase> cases = {
        // The whole first line, exact, case-sensitive, ascending.
        {"default: first line decides", {}, {"apple"}, {"banana"}, -1},
        {"default: later lines play no part", {}, {"same", "zzz"}, {"same", "aaa"}, 0},
        {"default: more lines play no part", {}, {"same"}, {"same", "aaa", "b"}, 0},
        {"default: upper case before lower", {}, {"Zebra"}, {"apple"}, -1},
        {"default: a prefix first", {}, {"abc"}, {"abcd"}, -1},
        {"default: codes are unsigned", {}, {"\xE9"}, {"z"}, +1},
        {"default: difference late in a long line", {}, {long200b}, {long200a}, +1},
        // Key lines beyond the first.
        {"line 2", {.firstLine = 2}, {"a", "2"}, {"b", "1"}, +1},
        {"line 3", {.firstLine = 3}, {"x", "y", "b"}, {"x", "y", "a"}, +1},
        {"lines 1-2: first pair decides", {.lineCount = 2}, {"a", "z"}, {"b", "a"}, -1},
        {"lines 1-2: second pair decides", {.lineCount = 2}, {"a", "z"}, {"a", "y"}, +1},
        {"lines 2-3: lines outside play no part",
         {.firstLine = 2, .lineCount = 2},
         {"q", "a", "b", "z"},
         {"p", "a", "b", "a"},
         0},
        {"lines 1-2 equal: third line plays no part",
         {.lineCount = 2},
         {"a", "b", "c"},
         {"a", "b"},
         0},
        // Running out of key lines.
        {"no line 2 sorts first", {.firstLine = 2}, {"zzz"}, {"a", "b"}, -1},
        {"no line 2 sorts last descending",
         {.firstLine = 2, .direction = -1},
         {"zzz"},
         {"a", "b"},
         +1},
        {"neither has line 2", {.firstLine = 2}, {"z"}, {"y"}, 0},
        {"neither has line 3", {.firstLine = 3}, {"a"}, {"b", "c"}, 0},
        {"one line equal to the first of two", {.lineCount = 2}, {"a"}, {"a", "b"}, -1},
        {"one line equal to the first of two, descending",
         {.lineCount = 2, .direction = -1},
         {"a"},
         {"a", "b"},
         +1},
        {"a greater first line before running out", {.lineCount = 2}, {"b"}, {"a", "b"}, +1},
        {"both run out together", {.lineCount = 3}, {"a", "b"}, {"a", "b"}, 0},
        {"the shorter runs out first", {.lineCount = 3}, {"a", "b", "c"}, {"a", "b"}, +1},
        {"huge count, the shorter runs out first",
         {.lineCount = 32767},
         {"a", "b"},
         {"a", "b", "c"},
         -1},
        {"far first line, neither has it", {.firstLine = 32767}, {"a", "b"}, {"b"}, 0},
        // No key lines at all.
        {"line count 0", {.lineCount = 0}, {"a"}, {"b"}, 0},
        {"line count 0, different lengths", {.lineCount = 0}, {"a"}, {"a", "b"}, 0},
        {"line count 0, descending", {.lineCount = 0, .direction = -1}, {"a"}, {"b"}, 0},
        {"negative line count", {.lineCount = -1}, {"a"}, {"b"}, 0},
        {"negative line count, line 2",
         {.firstLine = 2, .lineCount = -25536},
         {"a"},
         {"x", "y"},
         0},
        // First lines of 0 and below act as line 1.
        {"first line 0", {.firstLine = 0}, {"b", "a"}, {"a", "b"}, +1},
        {"first line -5", {.firstLine = -5}, {"b", "a"}, {"a", "b"}, +1},
        {"first line 0, 4 lines",
         {.firstLine = 0, .lineCount = 4},
         {"a", "b", "c", "d"},
         {"a", "b", "c", "e"},
         -1},
        {"negative first line, 2 lines",
         {.firstLine = -25536, .lineCount = 2},
         {"a", "b"},
         {"a", "c"},
         -1},
        // Columns.
        {"column count 0", {.columnCount = 0}, {"a"}, {"b"}, 0},
        {"column count 0: only running out counts",
         {.lineCount = 2, .columnCount = 0},
         {"a"},
         {"b", "c"},
         -1},
        {"column count 0: no key line sorts first",
         {.firstLine = 2, .columnCount = 0},
         {"zzz"},
         {"a", "b"},
         -1},
        {"columns 3-4 equal", {.firstColumn = 3, .columnCount = 2}, {"xxabZ"}, {"yyabA"}, 0},
        {"columns 3-4 differ", {.firstColumn = 3, .columnCount = 2}, {"xxac"}, {"yyab"}, +1},
        {"columns on every key line",
         {.lineCount = 2, .firstColumn = 2, .columnCount = 1},
         {"xa", "xb"},
         {"ya", "yc"},
         -1},
        {"first column 0 acts as 1", {.firstColumn = 0, .columnCount = 2}, {"abX"}, {"abY"}, 0},
        {"first column 0 acts as 1, differing",
         {.firstColumn = 0, .columnCount = 2},
         {"ab"},
         {"ac"},
         -1},
        {"column beyond the line: empty key first", {.firstColumn = 5}, {"abc"}, {"abcda"}, -1},
        {"column beyond both lines: equal", {.firstColumn = 5}, {"abcd"}, {"xyz"}, 0},
        {"column 255 of a full line", {.firstColumn = 255}, {long255b}, {long255a}, +1},
        // Case ignored.
        {"/I: case of a..z ignored", {.ignoreCase = true}, {"ABC"}, {"abc"}, 0},
        {"/I: letters by their upper case", {.ignoreCase = true}, {"Zebra"}, {"apple"}, +1},
        {"/I: 91..96 after the letters", {.ignoreCase = true}, {"_"}, {"z"}, +1},
        {"/I: ax before underscore-x", {.ignoreCase = true}, {"ax"}, {"_x"}, -1},
        {"/I: codes above 127 unchanged", {.ignoreCase = true}, {"\xE9"}, {"\xC9"}, +1},
        {"/I: on a second key line",
         {.lineCount = 2, .ignoreCase = true},
         {"a", "B"},
         {"A", "b"},
         0},
        {"/I: in the key columns only",
         {.firstColumn = 2, .ignoreCase = true},
         {"xAB"},
         {"Yab"},
         0},
        // Lexical order.
        {"exact: digit before underscore", {}, {"x1"}, {"x_"}, -1},
        {"/L: punctuation before digits", {.lexical = true}, {"x1"}, {"x_"}, +1},
        {"exact: digit before brace", {}, {"{a"}, {"1a"}, +1},
        {"/L: brace before digit", {.lexical = true}, {"{a"}, {"1a"}, -1},
        {"/L: control before punctuation", {.lexical = true}, {"\x01"}, {" x"}, -1},
        {"/L: no case", {.lexical = true}, {"ABC"}, {"abc"}, 0},
        {"/L: codes above 127 by their low 7 bits", {.lexical = true}, {"\xE9"}, {"i"}, 0},
        {"/L with /I", {.ignoreCase = true, .lexical = true}, {"_"}, {"1"}, -1},
        {"/L descending", {.direction = -1, .lexical = true}, {"_"}, {"1"}, +1},
        // Direction.
        {"descending", {.direction = -1}, {"apple"}, {"banana"}, +1},
        {"descending, equal", {.direction = -1}, {"same", "x"}, {"same", "y"}, 0},
        {"descending, second key line",
         {.lineCount = 2, .direction = -1},
         {"a", "z"},
         {"a", "y"},
         -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + describe(c.a) + " vs " + describe(c.b));
        emptyStore();
        // The key has to be in place before paragraphOrder reads it below.
        applyKey(c.key);
        ParagraphLine a = storeParagraph(c.a);
        ParagraphLine b = storeParagraph(c.b);
        const karvelin::ParagraphOrder order = karvelin::paragraphOrder(karvelin::Key);
        // Only the sign is fixed by the table; the size of the result is left open.
        EXPECT_EQ(sign(karvelin::compareParagraphs(a, b, order)), c.expectedSign);
        // The swapped call must give the opposite sign, and 0 must stay 0. A comparison without
        // this symmetry would give a sort no consistent order to work to.
        EXPECT_EQ(sign(karvelin::compareParagraphs(b, a, order)), -c.expectedSign);
    }
}

// Checks the stability of the sort with orders worked out by hand, so it depends on neither
// std::stable_sort nor compareParagraphs for its expectations.
TEST_F(ParagraphOrder, EqualKeysKeepTheirInputOrderInBothDirections) {
    struct Case {
        const char* what;
        KeySetting key;
        std::vector<Lines> paragraphs;
        std::vector<int> expected;  // input positions in output order
    };
    // The second lines number the paragraphs with the same first line. They lie outside the
    // one-line keys used with this list, so they cannot affect the order and only help to read it.
    const std::vector<Lines> byFirstLine = {
        {"b", "1"}, {"a", "1"}, {"b", "2"}, {"a", "2"}, {"b", "3"}};
    const std::vector<Lines> someWithoutLine2 = {{"z"}, {"b", "x"}, {"y"}, {"a", "x"}, {"w"}};
    // In byFirstLine the a paragraphs stand at 1 and 3 and the b paragraphs at 0, 2 and 4.
    // Ascending gives 1, 3, 0, 2, 4. Descending swaps the two groups but keeps the order inside
    // them, 0, 2, 4, 1, 3, where reading the ascending result backwards would give 4, 2, 0, 3, 1.
    const std::vector<Case> cases = {
        {"ascending", {}, byFirstLine, {1, 3, 0, 2, 4}},
        {"descending is not the reversed ascending",
         {.direction = -1},
         byFirstLine,
         {0, 2, 4, 1, 3}},
        {"all equal", {.lineCount = 0}, byFirstLine, {0, 1, 2, 3, 4}},
        {"all equal, descending", {.lineCount = 0, .direction = -1}, byFirstLine, {0, 1, 2, 3, 4}},
        {"no key line first", {.firstLine = 2}, someWithoutLine2, {0, 2, 4, 1, 3}},
        {"no key line last, descending",
         {.firstLine = 2, .direction = -1},
         someWithoutLine2,
         {1, 3, 0, 2, 4}},
        {"one paragraph", {}, {{"only"}}, {0}},
        {"already in order", {}, {{"a"}, {"b"}, {"c"}}, {0, 1, 2}},
        {"reversed", {}, {{"c"}, {"b"}, {"a"}}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyStore();
        applyKey(c.key);
        std::vector<ParagraphLine> heads = fillTable(c.paragraphs);
        karvelin::orderParagraphs();
        // Positions are compared instead of texts, since only they tell paragraphs with equal keys
        // apart.
        EXPECT_EQ(tableOrder(heads), c.expected);
    }
}

// The key lines of a paragraph cut out as plain strings, compared as lists:
// a list that is a prefix of the other, all keys equal, orders first.
std::vector<std::string> referenceKeys(const Lines& paragraph, const KeySetting& k) {
    std::vector<std::string> keys;
    const int from = std::max(k.firstLine, 1);
    // Columns count from 1 and string positions from 0, and column 0 acts as column 1; both 0 and
    // 1 give position 0 here.
    const std::size_t column = static_cast<std::size_t>(std::max(k.firstColumn, 1) - 1);
    // Stops at the end of the paragraph without adding anything for the missing lines, so a
    // paragraph that runs out has the shorter list. A count of 0 or below gives an empty list,
    // which makes the paragraphs equal.
    for (int n = from; n < from + k.lineCount && n <= static_cast<int>(paragraph.size()); ++n) {
        const std::string& line = paragraph[static_cast<std::size_t>(n - 1)];
        // A line too short to reach the first column gives an empty key, which is still an entry
        // and so differs from a missing line. The test also keeps substr from throwing for a
        // position past the end; a count past the end is simply cut off.
        std::string key = column < line.size()
                              ? line.substr(column, static_cast<std::size_t>(k.columnCount))
                              : "";
        if (k.ignoreCase) {
            for (char& ch : key) {
                // Only a to z are changed, so codes above 127 keep their value, as the sorter's /I
                // leaves them.
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            }
        }
        keys.push_back(key);
    }
    return keys;
}

// Compares the sort with keys cut out independently of the sorter's comparison, so a mistake
// shared by compareParagraphs and orderParagraphs can still show up here.
TEST_F(ParagraphOrder, ManyParagraphsSortLikeAStableSort) {
    // None of these settings is lexical, because referenceKeys does not build lexical keys; a /L
    // row added here would be judged by the wrong order.
    const std::vector<std::pair<const char*, KeySetting>> settings = {
        {"default", {}},
        {"descending", {.direction = -1}},
        {"lines 2-3, columns 2-3, /I, descending",
         {.firstLine = 2,
          .lineCount = 2,
          .firstColumn = 2,
          .columnCount = 2,
          .direction = -1,
          .ignoreCase = true}},
        {"lines 1-3", {.lineCount = 3}},
    };
    // Short lines over a small alphabet, so that many keys tie and many
    // paragraphs run out of key lines.
    const std::string alphabet = "aAbB_z\xE9";
    // The seed is fixed and the values are reduced with % instead of a library distribution. The
    // standard defines the sequence of mt19937 but not that of the distributions, so the same
    // paragraphs arise on every platform.
    std::mt19937 random(20240611);
    std::vector<Lines> paragraphs(200);
    for (Lines& p : paragraphs) {
        const int lineCount = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < lineCount; ++i) {
            std::string line;
            const int length = 1 + static_cast<int>(random() % 3);
            for (int j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
            p.push_back(line);
        }
    }
    for (const auto& [what, key] : settings) {
        SCOPED_TRACE(what);
        emptyStore();
        applyKey(key);
        std::vector<ParagraphLine> heads = fillTable(paragraphs);
        karvelin::orderParagraphs();

        std::vector<int> expected(paragraphs.size());
        // Starts from the positions 0, 1, 2 and so on, and sorts these numbers by the keys of the
        // paragraphs they stand for. The result can be compared directly with tableOrder.
        std::iota(expected.begin(), expected.end(), 0);
        std::stable_sort(expected.begin(), expected.end(), [&](int x, int y) {
            const auto kx = referenceKeys(paragraphs[static_cast<std::size_t>(x)], key);
            const auto ky = referenceKeys(paragraphs[static_cast<std::size_t>(y)], key);
            // Descending swaps the operands instead of reversing the result. Equal lists are then
            // still not less than each other, so ties stay in input order in both directions.
            // std::string compares characters as unsigned codes, so E9 hex comes after the
            // letters.
            return key.direction > 0 ? kx < ky : ky < kx;
        });
        EXPECT_EQ(tableOrder(heads), expected);
    }
}

// The sort against a plain stable sort by compareParagraphs itself, over
// keys that meet the edges of the sort words: equal first lines settled by
// later ones, paragraphs without key lines, empty key columns, columns
// that start at 0 and line counts of 0 and below.
TEST_F(ParagraphOrder, TheSortAgreesWithAStableSortByCompareParagraphs) {
    const std::vector<std::pair<const char*, KeySetting>> settings = {
        {"default", {}},
        {"descending", {.direction = -1}},
        {"/I", {.ignoreCase = true}},
        {"/L descending", {.direction = -1, .lexical = true}},
        {"lines 1-3", {.lineCount = 3}},
        {"lines 1-3 descending", {.lineCount = 3, .direction = -1}},
        {"line 2", {.firstLine = 2}},
        {"lines 2-4 descending /L",
         {.firstLine = 2, .lineCount = 3, .direction = -1, .lexical = true}},
        {"line count 0", {.lineCount = 0}},
        {"negative line count", {.lineCount = -3, .direction = -1}},
        {"column count 0", {.lineCount = 2, .columnCount = 0}},
        {"column count 0 descending", {.firstLine = 2, .columnCount = 0, .direction = -1}},
        {"first column 0", {.firstColumn = 0, .columnCount = 7}},
        {"columns 7 on", {.lineCount = 2, .firstColumn = 7, .ignoreCase = true}},
        {"first line 0, 2 lines", {.firstLine = 0, .lineCount = 2}},
    };
    // First lines from a few stems, so that many tie in their first 6, 8
    // and more bytes and the later lines decide.
    const std::vector<std::string> stems = {"paragraph", "paragraphs",   "para",
                                            "Paragraph", "PARAGRAPH__x", "p"};
    // Includes a space, a control code and codes above 127, so /I and /L have characters to work
    // on that a plain byte order ranks differently.
    const std::string alphabet = "aAbB_z1 \xE9\xC1\x01";
    std::mt19937 random(4242);
    std::vector<Lines> paragraphs(1500);
    for (Lines& p : paragraphs) {
        const int lineCount = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < lineCount; ++i) {
            // Only the first line gets a stem; the later lines consist of random characters alone.
            std::string line = i == 0 ? stems[random() % stems.size()] : "";
            // The first line may get no addition, 0 to 8 characters, so bare stems recur and tie
            // completely. The later lines get 1 to 9, as an empty line cannot be stored.
            const int length = (i == 0 ? 0 : 1) + static_cast<int>(random() % 9);
            for (int j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
            while (!line.empty() && line.back() == ' ') line.back() = 'q';
            if (line.empty()) line = "e";
            p.push_back(line);
        }
    }
    expectAgreement(settings, paragraphs);
}

// First lines that are the same to their end, in runs among others or all
// of them, and first lines that share their first 6, 9, 12 or 18 bytes; the
// later lines settle what the first ones leave equal.
TEST_F(ParagraphOrder, IdenticalAndLongSharedFirstLinesAgreeWithTheStableSort) {
    // The keys on one line leave identical first lines tied and so test stability; those on more
    // lines must go on to the second line to separate them.
    const std::vector<std::pair<const char*, KeySetting>> settings = {
        {"default", {}},
        {"descending", {.direction = -1}},
        {"lines 1-2", {.lineCount = 2}},
        {"lines 1-3 descending", {.lineCount = 3, .direction = -1}},
        {"lines 1-2, columns 4 on, /I", {.lineCount = 2, .firstColumn = 4, .ignoreCase = true}},
    };
    const std::string line40 = "The quick brown fox jumps over the lazy.";
    std::mt19937 random(777);
    std::vector<Lines> same(1000);
    for (Lines& p : same) p = {line40, std::string(1, "abc"[random() % 3])};
    expectAgreement(settings, same);
    for (int shared : {6, 9, 12, 18}) {
        SCOPED_TRACE(shared);
        std::vector<Lines> paragraphs;
        while (paragraphs.size() < 1500) {
            // With 6 shared bytes and the number 42 this gives "The qu42". There are only 100
            // possible endings, so the same first line also returns in runs further on.
            const std::string first =
                line40.substr(0, static_cast<std::size_t>(shared)) + std::to_string(random() % 100);
            for (int j = static_cast<int>(random() % 6); j >= 0; --j) {
                Lines p = {first};
                // About one paragraph in four stays without a second line, so within a run some
                // keys over two lines run out while others go on.
                if (random() % 4 != 0) p.push_back(std::string(1, "xyZ"[random() % 3]));
                paragraphs.push_back(p);
            }
        }
        expectAgreement(settings, paragraphs);
    }
}

// Keys over several lines whose first lines tie: the same first line for
// all, or first lines of x repeated 0 to 120 times and then a few more
// characters (a staircase of shared first bytes); the later key lines,
// short, identical or missing, settle them.
TEST_F(ParagraphOrder, KeysOverSeveralLinesThatTieOnTheFirstAgreeWithTheStableSort) {
    const std::vector<std::pair<const char*, KeySetting>> settings = {
        {"lines 1-2", {.lineCount = 2}},
        {"lines 1-3 descending", {.lineCount = 3, .direction = -1}},
        {"lines 1-2, columns 1-20, /I", {.lineCount = 2, .columnCount = 20, .ignoreCase = true}},
        {"lines 1-2, columns 2-3", {.lineCount = 2, .firstColumn = 2, .columnCount = 2}},
        {"lines 2-3 /L", {.firstLine = 2, .lineCount = 2, .lexical = true}},
        {"first line, columns 1-2", {.columnCount = 2}},
    };
    std::mt19937 random(6007);
    // The generator is captured by reference so that the draws here advance the one shared
    // sequence; a copy would repeat the same lines.
    auto shortLine = [&random] {
        std::string line;
        for (int j = 1 + static_cast<int>(random() % 3); j > 0; --j) line += "aAb_x"[random() % 5];
        return line;
    };
    const std::string line40 = "The quick brown fox jumps over the lazy.";
    std::vector<Lines> sameFirst;
    std::vector<Lines> stairs;
    for (int i = 0; i < 1500; ++i) {
        // Zero to three further lines, about one in five of them the 40-character line, so that
        // ties can go on past the first line.
        Lines more;
        for (int k = static_cast<int>(random() % 4); k > 0; --k) {
            more.push_back(random() % 5 ? shortLine() : line40);
        }
        Lines p = {line40};
        p.insert(p.end(), more.begin(), more.end());
        sameFirst.push_back(p);
        // Up to 120 times x and then 1 to 4 more characters, so the line is never empty and has at
        // most 124 characters, within the limit of storeParagraph.
        std::string step(random() % 121, 'x');
        for (int j = 1 + static_cast<int>(random() % 4); j > 0; --j) step += "xXa_"[random() % 4];
        // Replaces only the first line, after the copy for sameFirst was taken. Both lists thus
        // have the same later lines and differ in how the first lines tie.
        p.front() = step;
        stairs.push_back(p);
    }
    // The two lists are sorted separately, so the table holds 1500 paragraphs at a time, not 3000.
    expectAgreement(settings, sameFirst);
    expectAgreement(settings, stairs);
}

}  // namespace
