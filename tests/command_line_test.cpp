// Splitting the command tail into arguments, and rebuilding that tail from
// the arguments that the host hands over already split.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "host_posix.h"
#include "text_helpers.h"

namespace {

using namespace std::string_literals;
using textlib::ArgumentList;
using textlib::CommandTail;
using unit::plain;
using Words = std::vector<std::string>;

// A text over 127 characters loses its end here without any sign, so 128 characters give the same
// tail as the first 127 of them. Cases about lines that are too long must go through
// parseCommandLine, which takes the text itself.
CommandTail tailOf(const std::string& text) {
    CommandTail tail;
    tail.length = static_cast<std::uint8_t>(text.size() < 127 ? text.size() : 127);
    for (std::size_t i = 0; i < tail.length; ++i)
        tail.chars[i] = static_cast<std::uint8_t>(text[i]);
    return tail;
}

// Copies the shared ArgumentList into strings of its own. The result therefore outlives the next
// parse, which overwrites the list.
Words parsedArguments() {
    Words words;
    for (int i = 0; i < ArgumentList.count; ++i) words.push_back(plain(ArgumentList.items[i]));
    return words;
}

// The index counts from 0 and the message from 1: after a parse with three arguments the check
// starts at items[3] and reports it as item 4.
void expectItemsAboveCountEmpty() {
    for (int i = ArgumentList.count; i < textlib::MaxArguments; ++i) {
        EXPECT_EQ(ArgumentList.items[i].length, 0) << "item " << i + 1;
    }
}

// Fills every item, so that a later parse must clear what it does not use.
void parseTenWords() {
    textlib::parseCommandTail(tailOf("w1 w2 w3 w4 w5 w6 w7 w8 w9 w10"));
    // A failed ASSERT returns from this helper only; the calling test still goes on with its own
    // parse.
    ASSERT_EQ(ArgumentList.count, 10);
}

// Makes control codes visible in failure messages: a character outside 32 to 126 becomes \x and
// its code in decimal, so a line feed shows as \x10 and code 160 as \x160.
std::string printable(const std::string& s) {
    std::string out;
    // Read as unsigned, since a plain char may be signed and would turn code 160 into -96.
    for (unsigned char c : s) {
        if (c >= 32 && c < 127) out += static_cast<char>(c);
        else out += "\\x" + std::to_string(c);
    }
    return out;
}

TEST(ParseCommandTail, SplitsTheTailIntoArguments) {
    struct Case {
        std::string name;
        std::string tail;
        Words expected;
    };
    // The longest text a tail can hold. The case of the unclosed quote puts one quote before 126
    // of these, which is 127 again, so tailOf cuts nothing from it.
    const std::string x127(127, 'x');
    // A quote opens a quoted argument only where an argument may start; inside a word, as in
    // ab"cd, it is an ordinary character. The next argument may begin right behind the closing
    // quote: "ab"cd gives ab and cd. An empty pair ends the whole parse, so x "" y z gives only x.
    // The s suffix keeps a code 0 inside its text, which would otherwise end there.
    const std::vector<Case> cases = {
        {"empty tail", "", {}},
        {"separators only", " \t\n\v\f\r ", {}},
        {"one space between", "a b", {"a", "b"}},
        {"any run of separators, around and between", " \t a \r\n\v\f b \t", {"a", "b"}},
        {"case kept", "/k5,+3i <In.Txt >OUT.txt", {"/k5,+3i", "<In.Txt", ">OUT.txt"}},
        {"separators inside double quotes", "\"a b\tc\rd\"", {"a b\tc\rd"}},
        {"double quote inside apostrophes", "'say \"hi\"'", {"say \"hi\""}},
        {"apostrophe inside double quotes", "\"it's\"", {"it's"}},
        {"letters behind a closing quote", "\"ab\"cd", {"ab", "cd"}},
        {"quoted texts back to back", "\"ab\"'cd' \"ef\"\"gh\"", {"ab", "cd", "ef", "gh"}},
        {"doubled quote is no escape", "\"a\"\"b c\"", {"a", "b c"}},
        {"empty quoted argument ends the parse", "x \"\" y z", {"x"}},
        {"empty apostrophes first", "'' y", {}},
        {"empty quotes behind a closing quote", "\"ab\"\"\" cd", {"ab"}},
        {"double quote as last character", "x \"", {"x", "\""}},
        {"apostrophe as last character", "x '", {"x", "'"}},
        {"quote followed by blanks only", "x \"  \t ", {"x", "  \t "}},
        {"missing closing quote", "a 'b c d", {"a", "b c d"}},
        {"quotes inside a plain word", "ab\"cd ef' g'h", {"ab\"cd", "ef'", "g'h"}},
        {"twelve words give ten",
         "1 2 3 4 5 6 7 8 9 10 11 12",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"ten words then an unread quote",
         "1 2 3 4 5 6 7 8 9 10 \"x",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"code 0 ends a word and reading goes on behind it", "ab\0cd"s, {"ab", "cd"}},
        {"code 0 where an argument should start", "ab \0 cd"s, {"ab"}},
        {"code 0 first", "\0ab"s, {}},
        {"code 0 inside quotes", "\"a\0b\" c"s, {"a", "b\"", "c"}},
        {"code 0 behind an opening quote", "\"\0ab"s, {"\"", "ab"}},
        {"word of 127 characters", x127, {x127}},
        {"unclosed quote over the whole tail",
         std::string(1, '"').append(x127, 1),
         {x127.substr(1)}},
        {"codes above 127 are ordinary", "\xA0\xFF \xE9", {"\xA0\xFF", "\xE9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + ": " + printable(c.tail));
        // Needed in every round: a case such as the empty tail leaves all items cleared, and the
        // check for empty items would then prove nothing about the next parse.
        parseTenWords();
        textlib::parseCommandTail(tailOf(c.tail));
        EXPECT_EQ(parsedArguments(), c.expected);
        expectItemsAboveCountEmpty();
    }
}

TEST(ParseCommandTail, TakesALengthAbove127As127) {
    CommandTail tail = tailOf(std::string(127, 'x'));
    // Set by hand, because tailOf gives no length above 127.
    tail.length = 200;
    textlib::parseCommandTail(tail);
    EXPECT_EQ(parsedArguments(), Words{std::string(127, 'x')});
}

TEST(ParseCommandTail, RepeatedParseGivesTheSameList) {
    // Eleven arguments: the quotes make a b one argument, 10 is the tenth, and 11 finds no place
    // in the list.
    const CommandTail tail = tailOf("/K5 \"a b\" 'c' <in >out 6 7 8 9 10 11");
    textlib::parseCommandTail(tail);
    const Words first = parsedArguments();
    EXPECT_EQ(first.size(), 10u);
    // This parse meets a list that is already full, so it passes only if the count starts again
    // from 0.
    textlib::parseCommandTail(tail);
    EXPECT_EQ(parsedArguments(), first);
    expectItemsAboveCountEmpty();
}

// The list holds ten arguments; the parse tells whether an eleventh stood
// behind them.
TEST(ParseCommandTail, TellsWhetherTheTailHeldMoreThanTenArguments) {
    struct Case {
        std::string tail;
        bool whole;
    };
    const std::string ten = "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10";
    const std::vector<Case> cases = {
        {"", true},
        {ten, true},
        {ten + " \t\r ", true},
        {ten + " \"\"", true},  // an empty quoted argument is none
        {ten + " w11", false},
        {ten + " \"", false},
        {ten + "'x'", true},  // a quote inside the tenth word stays in it
        {ten + " 'x'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.tail));
        EXPECT_EQ(textlib::parseCommandTail(tailOf(c.tail)), c.whole);
        // The count is 10 with or without an eleventh argument, so a caller cannot learn from the
        // list that something was left out.
        EXPECT_EQ(ArgumentList.count, c.tail.empty() ? 0 : 10);
    }
}

// The frame refuses a command line that the tail cannot hold whole.
TEST(ParseCommandLine, LineLongerThanTheTailOrWithTooManyArgumentsIsNotWhole) {
    struct Case {
        std::string text;
        bool whole;
    };
    // The last line shows ten words between blanks but holds eleven arguments: the closing quote
    // parts a'b from c, and w3 to w11 add nine.
    const std::vector<Case> cases = {
        {std::string(127, 'x'), true},
        {std::string(128, 'x'), false},
        {"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11", false},
        {"\"a'b\"c w3 w4 w5 w6 w7 w8 w9 w10 w11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.text));
        textlib::parseCommandLine(c.text);
        EXPECT_EQ(textlib::CommandLineWhole, c.whole);
    }
    // The last case left the flag false, so this shows that a new parse sets it afresh.
    textlib::parseCommandLine("");
    EXPECT_TRUE(textlib::CommandLineWhole);
}

textlib::host::CommandText joined(const Words& arguments);

// A line rebuilt from separate arguments is whole only when the tokenizer
// gives every argument back as it was handed over.
TEST(ParseCommandLine, RebuiltLineIsWholeOnlyWhenItGivesTheArgumentsBack) {
    struct Case {
        const char* name;
        Words arguments;
        bool whole;
    };
    // An argument with both kinds of quote goes into the line bare, as no quote can enclose it.
    // Then >out <zz"' falls apart at its blank, and '" >x loses its leading apostrophe, which the
    // tokenizer takes as an opening quote. The bare ""' starts with an empty pair, which ends the
    // parse before >scratch is reached.
    const std::vector<Case> cases = {
        {"plain arguments", {"<in", ">out", "/K5"}, true},
        {"quoted by the join", {"<a b", "it's", "say \"hi\""}, true},
        {"empty ones skipped", {"", "<in", ""}, true},
        {"an empty quoted argument ends the list",
         {"<in", ">important", "\"\"'", ">scratch"},
         false},
        {"both quotes split an argument", {">out <zz\"'"}, false},
        {"both quotes behind a leading quote", {"'\" >x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textlib::parseCommandLine(joined(c.arguments));
        EXPECT_EQ(textlib::CommandLineWhole, c.whole);
    }
}

TEST(NextTailChar, GivesTheEndMarkWithoutMovingAtTheEnd) {
    const CommandTail tail = tailOf("ab");
    textlib::TailScan scan{&tail, 0};
    EXPECT_EQ(textlib::nextTailChar(scan), 'a');
    EXPECT_EQ(textlib::nextTailChar(scan), 'b');
    // A tail can also hold a character of code 0, so the returned 0 alone does not prove the end;
    // the position that stays at 2 does.
    EXPECT_EQ(textlib::nextTailChar(scan), 0);
    EXPECT_EQ(scan.position, 2);
    EXPECT_EQ(textlib::nextTailChar(scan), 0);
    EXPECT_EQ(scan.position, 2);
}

// ---- The command line rebuilt from the host's arguments ----------------------

textlib::host::CommandText joined(const Words& arguments) {
    // The first entry stands for the program name, which the join leaves out: without arguments
    // the expected line is empty.
    std::vector<const char*> argv = {"mirodane"};
    // These pointers lead into the caller's strings, which must stay unchanged until the join is
    // done.
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // The count takes in the program name but not the closing null pointer: three arguments give
    // 4.
    return textlib::host::joinArguments(static_cast<int>(arguments.size() + 1), argv.data());
}

TEST(JoinArguments, JoinsArgumentsQuotingThoseThatNeedIt) {
    struct Case {
        std::string name;
        Words arguments;
        std::string expected;
    };
    const std::string x200(200, 'x');
    // An argument is quoted when it holds a separator or begins with a quote. Double quotes are
    // used unless the argument holds one itself, then apostrophes: say "hi" becomes 'say "hi"'. A
    // quote inside a word, as in it's, needs nothing. The octal \240 is code 160; a hexadecimal
    // escape would take the b behind it as one more digit.
    const std::vector<Case> cases = {
        {"no arguments", {}, ""},
        {"joined by one space", {"/K5", "<In.TXT", ">out"}, "/K5 <In.TXT >out"},
        {"empty argument skipped", {"a", "", "b"}, "a b"},
        {"empty arguments first", {"", "", "a"}, "a"},
        {"empty arguments only", {"", ""}, ""},
        {"space", {"a b"}, "\"a b\""},
        {"tab", {"a\tb"}, "\"a\tb\""},
        {"line feed", {"a\nb"}, "\"a\nb\""},
        {"vertical tab", {"a\vb"}, "\"a\vb\""},
        {"form feed", {"a\fb"}, "\"a\fb\""},
        {"carriage return", {"a\rb"}, "\"a\rb\""},
        {"blank at the end", {"ab "}, "\"ab \""},
        {"blank only", {" "}, "\" \""},
        {"begins with an apostrophe", {"'ab"}, "\"'ab\""},
        {"begins with a double quote", {"\"ab"}, "'\"ab'"},
        {"separator and double quote", {"say \"hi\""}, "'say \"hi\"'"},
        {"separator and both quotes", {"a\"b 'c"}, "a\"b 'c"},
        {"begins with a quote, holds both", {"\"'"}, "\"'"},
        {"quote inside a word", {"ab\"cd", "it's"}, "ab\"cd it's"},
        {"code 160 is no separator", {"a\240b"}, "a\240b"},
        {"never cut", {x200}, x200},
        {"never cut in a quoted argument",
         {std::string(120, 'a'), "b c d e"},
         std::string(120, 'a') + " \"b c d e\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const textlib::host::CommandText line = joined(c.arguments);
        EXPECT_EQ(printable(line.text), printable(c.expected));
    }
}

// More than ten arguments that are not empty never make a whole line.
TEST(JoinArguments, CountsTheArgumentsThatAreNotEmpty) {
    const Words ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    Words tenAndEmpty = ten;
    tenAndEmpty.insert(tenAndEmpty.begin() + 3, "");
    tenAndEmpty.push_back("");
    Words eleven = ten;
    eleven.push_back("11");
    const auto whole = [](const Words& arguments) {
        textlib::parseCommandLine(joined(arguments));
        return textlib::CommandLineWhole;
    };
    // Twelve arguments were handed over; the two empty ones are not counted.
    EXPECT_EQ(joined(tenAndEmpty).arguments.size(), 10u);
    EXPECT_TRUE(whole(ten));
    EXPECT_TRUE(whole(tenAndEmpty));
    EXPECT_FALSE(whole(eleven));
    // One argument that swallows the rest in the tokenizer still counts as
    // all of them.
    Words swallowing = eleven;
    // Begins with a double quote and holds an apostrophe, so it goes out bare. The tokenizer then
    // finds an opening quote that is never closed and returns the whole line as one argument, yet
    // the line must not pass as whole.
    swallowing[0] = "\"x'";
    EXPECT_FALSE(whole(swallowing));
}

TEST(JoinArguments, ParsingTheJoinedTextGivesTheArgumentsBack) {
    struct Case {
        Words arguments;
        Words expected;
    };
    // A lone apostrophe travels inside double quotes and a lone double quote inside apostrophes,
    // so both come back as they were.
    const std::vector<Case> cases = {
        {{"/K5,10", "<in.txt", ">out.txt"}, {"/K5,10", "<in.txt", ">out.txt"}},
        {{"a b", "c\td", "/D"}, {"a b", "c\td", "/D"}},
        {{"x", "", "y"}, {"x", "y"}},
        {{" lead", "trail ", "\r\n"}, {" lead", "trail ", "\r\n"}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {{"it's here", "say \"hi\"", "'", "\""}, {"it's here", "say \"hi\"", "'", "\""}},
        {{std::string(127, 'z')}, {std::string(127, 'z')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(printable(c.arguments.empty() ? "" : c.arguments[0]));
        // The joined text of each case must fit into 127 characters, since tailOf would shorten it
        // silently; the case of 127 letters z just fits.
        EXPECT_TRUE(textlib::parseCommandTail(tailOf(joined(c.arguments).text)));
        EXPECT_EQ(parsedArguments(), c.expected);
    }
}

}  // namespace
