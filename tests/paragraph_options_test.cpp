// The paragraph sorter's option arguments: the groups of letters and the key
// grammar K[lineref][;colref] with its signed 16-bit arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "option_helpers.h"
#include "paragraph_key.h"
#include "paragraph_options.h"
#include "paragraph_order.h"
#include "paragraph_program.h"
#include "text_helpers.h"

namespace {

using unit::describe;
using unit::KeySetting;
using unit::Usage;

// Puts the run's shared state back to its start, with the sorter's own key defaults handed in as
// the function that resets the key. The option reader leaves its results in globals and a later /K
// keeps what it does not state, so a case run without this would start from the key of the case
// before.
void resetRun() { unit::resetRun(karvelin::setKeyDefaults); }

// Runs the arguments through the sorter's program description. Nothing is returned: the tests read
// the outcome from textlib::RunStatus, textlib::HelpRouting and karvelin::Key.
void parseArguments(const std::vector<std::string>& arguments) {
    unit::parseArguments(karvelin::Program, arguments);
}

// The key after the arguments, and whether they route the help to the
// output; no key: a usage error.
struct OptionCase {
    // The arguments of one run, in order. With more than one, the later ones build on the key the
    // earlier ones left.
    std::vector<std::string> arguments;
    // An empty value stands for a usage error, and then the key itself is not compared.
    std::optional<KeySetting> expected;
    // Also decides the status expected of a row that has a key.
    bool helpRouting = false;
};

const bool routesHelp = true;

// GoogleTest calls SetUp once per test, not once per table row, so the loops in the tests below
// call resetRun again for themselves.
class ParagraphOptions : public ::testing::Test {
protected:
    void SetUp() override { resetRun(); }
};

TEST_F(ParagraphOptions, ArgumentsSetTheKeyOrMakeAUsageRun) {
    // A last value without a plus sign becomes a count, last - first + 1: /K3,5 gives 3 lines,
    // /K3,2 gives 0, which is accepted, and /K3,1 gives -1, a usage error. A value after a plus
    // sign is the count itself, so /K,+40000 is accepted as 40000 - 65536 = -25536. For columns
    // the count may not pass 255: /K;1,256 would make 256 and fails, while /K;2,256 makes 255. The
    // kept low 8 bits of 40000 are 40000 - 156 * 256 = 64.
    const std::vector<OptionCase> cases = {
        // Groups of letters.
        {{"/"}, Usage},
        {{"//D"}, Usage},
        {{"/D/"}, Usage},
        {{"/D//I"}, Usage},
        {{"/X"}, Usage},
        {{"/D", "/X"}, Usage},
        {{"/D"}, KeySetting{.direction = -1}},
        {{"/DI"}, KeySetting{.direction = -1, .ignoreCase = true}},
        {{"/D/I"}, KeySetting{.direction = -1, .ignoreCase = true}},
        {{"/di"}, KeySetting{.direction = -1, .ignoreCase = true}},
        {{"/DD"}, KeySetting{.direction = -1}},
        {{"/L"}, KeySetting{.lexical = true}},
        {{"/LI"}, KeySetting{.ignoreCase = true, .lexical = true}},
        {{"/H"}, KeySetting{}, routesHelp},
        {{"/DH"}, KeySetting{.direction = -1}, routesHelp},
        // Key lines.
        {{"/K"}, KeySetting{}},
        {{"/K;"}, KeySetting{}},
        {{"/K3"}, KeySetting{.firstLine = 3}},
        {{"/K3,5"}, KeySetting{.firstLine = 3, .lineCount = 3}},
        {{"/K3,+5"}, KeySetting{.firstLine = 3, .lineCount = 5}},
        {{"/K3,2"}, KeySetting{.firstLine = 3, .lineCount = 0}},
        {{"/K3,1"}, Usage},
        {{"/K,+4"}, KeySetting{.lineCount = 4}},
        {{"/K,4"}, KeySetting{.lineCount = 4}},
        {{"/K,0"}, KeySetting{.lineCount = 0}},
        {{"/K0,3"}, KeySetting{.firstLine = 0, .lineCount = 4}},
        {{"/K0"}, KeySetting{.firstLine = 0}},
        {{"/K007,+0002"}, KeySetting{.firstLine = 7, .lineCount = 2}},
        // Key columns.
        {{"/K;10"}, KeySetting{.firstColumn = 10}},
        {{"/K;10,20"}, KeySetting{.firstColumn = 10, .columnCount = 11}},
        {{"/K;10,+5"}, KeySetting{.firstColumn = 10, .columnCount = 5}},
        {{"/K;10,9"}, KeySetting{.firstColumn = 10, .columnCount = 0}},
        {{"/K;10,8"}, Usage},
        {{"/K;0,3"}, KeySetting{.firstColumn = 0, .columnCount = 4}},
        {{"/K;,+0"}, KeySetting{.columnCount = 0}},
        {{"/K;255"}, KeySetting{.firstColumn = 255}},
        {{"/K;256"}, Usage},
        {{"/K;1,+256"}, Usage},
        {{"/K;1,256"}, Usage},
        {{"/K;,256"}, Usage},
        {{"/K;1,255"}, KeySetting{.columnCount = 255}},
        {{"/K;2,256"}, KeySetting{.firstColumn = 2, .columnCount = 255}},
        {{"/K2,3;5"}, KeySetting{.firstLine = 2, .lineCount = 2, .firstColumn = 5}},
        // Key and letters in one argument.
        {{"/K2,3;5D"},
         KeySetting{.firstLine = 2, .lineCount = 2, .firstColumn = 5, .direction = -1}},
        {{"/k2;5d"}, KeySetting{.firstLine = 2, .firstColumn = 5, .direction = -1}},
        {{"/KI"}, KeySetting{.ignoreCase = true}},
        {{"/K;D"}, KeySetting{.direction = -1}},
        {{"/K3/D"}, KeySetting{.firstLine = 3, .direction = -1}},
        {{"/K2K5"}, KeySetting{.firstLine = 5}},
        {{"/KH"}, KeySetting{}, routesHelp},
        // What the key grammar does not expect ends the key, and the group
        // then rejects it.
        {{"/K1,2,3"}, Usage},
        {{"/K1,"}, Usage},
        {{"/K1,+"}, Usage},
        {{"/K1,+D"}, Usage},
        {{"/K1,D"}, Usage},
        {{"/K;5,"}, Usage},
        {{"/K;5,+"}, Usage},
        {{"/K+3"}, Usage},
        {{"/K;+3"}, Usage},
        {{"/K;5;6"}, Usage},
        {{"/K1;2,3,4"}, Usage},
        {{"/K3X"}, Usage},
        // Numbers are read modulo 65536 and used as signed 16-bit values.
        {{"/K40000"}, KeySetting{.firstLine = -25536}},
        {{"/K,+40000"}, KeySetting{.lineCount = -25536}},
        {{"/K32767"}, KeySetting{.firstLine = 32767}},
        {{"/K32768"}, KeySetting{.firstLine = -32768}},
        {{"/K65535"}, KeySetting{.firstLine = -1}},
        {{"/K65536"}, KeySetting{.firstLine = 0}},
        {{"/K65539,+65538"}, KeySetting{.firstLine = 3, .lineCount = 2}},
        {{"/K32767,32767"}, KeySetting{.firstLine = 32767, .lineCount = 1}},
        {{"/K32767,+32767"}, KeySetting{.firstLine = 32767, .lineCount = 32767}},
        {{"/K1,32767"}, KeySetting{.lineCount = 32767}},
        {{"/K0,32767"}, Usage},  // 32767 - 0 + 1 wraps to -32768
        {{"/K1,40000"}, Usage},  // the last line reads as -25536
        {{"/K40000,40000"}, KeySetting{.firstLine = -25536, .lineCount = 1}},
        {{"/K40000,1"}, KeySetting{.firstLine = -25536, .lineCount = 25538}},
        {{"/K2,65535"}, Usage},                                       // -1 - 2 + 1
        {{"/K0,65535"}, KeySetting{.firstLine = 0, .lineCount = 0}},  // -1 - 0 + 1
        // A negative column value passes the 255 test; its low 8 bits are kept.
        {{"/K;40000"}, KeySetting{.firstColumn = 64}},
        {{"/K;,+40000"}, KeySetting{.columnCount = 64}},
        {{"/K;40000,40010"}, KeySetting{.firstColumn = 64, .columnCount = 11}},
        {{"/K;40000,100"}, Usage},  // 100 + 25536 + 1 is above 255
        {{"/K;65536"}, KeySetting{.firstColumn = 0}},
        {{"/K;65791"}, KeySetting{.firstColumn = 255}},
        {{"/K;65792"}, Usage},  // 256
        // A later /K changes only what it states; a last value counts from
        // the first value in force.
        {{"/K3", "/K;5"}, KeySetting{.firstLine = 3, .firstColumn = 5}},
        {{"/K2,4", "/K5"}, KeySetting{.firstLine = 5, .lineCount = 3}},
        {{"/K10", "/K,12"}, KeySetting{.firstLine = 10, .lineCount = 3}},
        {{"/K10", "/K,9"}, KeySetting{.firstLine = 10, .lineCount = 0}},
        {{"/K10", "/K,8"}, Usage},
        {{"/K;10", "/K;,20"}, KeySetting{.firstColumn = 10, .columnCount = 11}},
        {{"/K;10,+5", "/K;3"}, KeySetting{.firstColumn = 3, .columnCount = 5}},
        {{"/K;2", "/K;,256"}, KeySetting{.firstColumn = 2, .columnCount = 255}},
        {{"/D", "/K5"}, KeySetting{.firstLine = 5, .direction = -1}},
        {{"/K3", "/K"}, KeySetting{.firstLine = 3}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        // Must come before the arguments are parsed, since rows such as /K,12 count from the first
        // line in force.
        resetRun();
        parseArguments(c.arguments);
        // After an error the key may hold what was read before it, so only the status is checked.
        // Leaving the row here also keeps the empty optional from being dereferenced below.
        if (!c.expected) {
            EXPECT_EQ(textlib::RunStatus, textlib::StatusUsage);
            continue;
        }
        const KeySetting& e = *c.expected;
        // The help rule makes a run that routes the help a help run.
        EXPECT_EQ(textlib::RunStatus, c.helpRouting ? textlib::StatusUsage : textlib::StatusOk);
        // The expected values are plain ints that hold the result after wrapping, such as -25536
        // for /K40000, so a key that kept 40000 would not match.
        EXPECT_EQ(karvelin::Key.firstLine, e.firstLine);
        EXPECT_EQ(karvelin::Key.lineCount, e.lineCount);
        EXPECT_EQ(karvelin::Key.firstColumn, e.firstColumn);
        EXPECT_EQ(karvelin::Key.columnCount, e.columnCount);
        EXPECT_EQ(karvelin::Key.direction, e.direction);
        EXPECT_EQ(karvelin::Key.ignoreCase, e.ignoreCase);
        EXPECT_EQ(karvelin::Key.lexical, e.lexical);
        // Compared for rows without the help letter too, so a letter that switches the routing by
        // mistake is noticed.
        EXPECT_EQ(textlib::HelpRouting, c.helpRouting);
    }
}

// In these arguments a valid letter D or H follows the error, and its effect must not appear. In
// /K3,1D the line count of -1 fails before D is reached; in /K1,H the comma without a number ends
// the key and is then rejected before H.
TEST_F(ParagraphOptions, AnErrorStopsTheArgumentAtOnce) {
    const std::vector<std::string> arguments = {"/XD", "/K3,1D", "/K;256D", "/K1,H", "/D//H"};
    for (const std::string& argument : arguments) {
        SCOPED_TRACE(argument);
        resetRun();
        parseArguments({argument});
        EXPECT_EQ(textlib::RunStatus, textlib::StatusUsage);
        // Only /D//H has a good letter in front of the error. Its D has taken effect by then and
        // is not undone, so the direction stays -1; in the others D comes too late or is absent.
        EXPECT_EQ(karvelin::Key.direction, argument == "/D//H" ? -1 : +1);
        // A run that routes the help also ends with the usage status, so the status alone could
        // not show that the H after the error was left unread.
        EXPECT_FALSE(textlib::HelpRouting);
    }
}

}  // namespace
