// The line sorter's option arguments, and the order of keys they choose.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "line_options.h"
#include "line_order.h"
#include "line_program.h"
#include "option_helpers.h"
#include "text_helpers.h"

namespace {

using textlib::BoundedString;
using unit::bounded;
using unit::describe;
using unit::Usage;

// The state a run has before its arguments are read.
class LineOptions : public ::testing::Test {
protected:
    // Every test starts from the state of a fresh run; tests that walk a table call resetRun again
    // before each row.
    void SetUp() override { resetRun(); }

    // The key defaults are passed in because the key belongs to this sorter, while the run status
    // and help routing are textlib's.
    static void resetRun() { unit::resetRun(mirodane::setKeyDefaults); }

    static void parseArguments(const std::vector<std::string>& arguments) {
        unit::parseArguments(mirodane::Program, arguments);
    }
};

// The initial values are what a run without options must have, so a row names only what its
// arguments change. The designated initializers of the rows must follow the order of these fields.
struct Outcome {
    int firstColumn = 1;
    // Stays 255 when only a first column is given: /K5 expects 5 and 255, not the columns left
    // from 5 on.
    int columnCount = 255;
    int direction = +1;
    bool ignoreCase = false;
    bool lexical = false;
    bool helpRouting = false;
};

struct OptionCase {
    std::vector<std::string> arguments;
    std::optional<Outcome> expected;  // none: a usage error
};

Outcome key(int firstColumn, int columnCount) {
    return {.firstColumn = firstColumn, .columnCount = columnCount};
}

TEST_F(LineOptions, ArgumentsSetTheKeyOrMakeAUsageRun) {
    const Outcome descendingIgnoringCase = {.direction = -1, .ignoreCase = true};
    // Expected columns are remainders by 255: 300 gives 45, 40000 gives 220, and 255 gives 0, for
    // a first column and for a count alike. A last column becomes a count as last - first + 1:
    // /K5,10 gives 6, /K5,4 gives 0, and /K5,3 would give -1, a usage error. As a last column
    // 40000 is refused, though as a count it is taken.
    const std::vector<OptionCase> cases = {
        // Groups.
        {{"/"}, Usage},
        {{"//D"}, Usage},
        {{"/D/"}, Usage},
        {{"/D//I"}, Usage},
        {{"/DI"}, descendingIgnoringCase},
        {{"/D/I"}, descendingIgnoringCase},
        {{"/di"}, descendingIgnoringCase},
        {{"/D", "/I"}, descendingIgnoringCase},
        {{"/L"}, Outcome{.lexical = true}},
        {{"/LI"}, Outcome{.ignoreCase = true, .lexical = true}},
        {{"/H"}, Outcome{.helpRouting = true}},
        {{"/DH"}, Outcome{.direction = -1, .helpRouting = true}},
        {{"/X"}, Usage},
        {{"/5"}, Usage},
        {{"/D I"}, Usage},  // a space inside a quoted argument
        {{"/ D"}, Usage},
        {{"/D", "/X"}, Usage},
        // Column ranges.
        {{"/K"}, key(1, 255)},
        {{"/KD"}, Outcome{.direction = -1}},
        {{"/K5"}, key(5, 255)},
        {{"/K5,10"}, key(5, 6)},
        {{"/K5,+10"}, key(5, 10)},
        {{"/K,10"}, key(1, 10)},
        {{"/K5,4"}, key(5, 0)},
        {{"/K5,3"}, Usage},
        {{"/K1,255"}, key(1, 0)},
        {{"/K,+255"}, key(1, 0)},
        {{"/K,+254"}, key(1, 254)},
        {{"/K255"}, key(0, 255)},
        {{"/K256"}, key(1, 255)},
        {{"/K300"}, key(45, 255)},
        {{"/K40000"}, key(220, 255)},
        {{"/K,+40000"}, key(1, 220)},
        {{"/K5,40000"}, Usage},
        {{"/K32768"}, key(128, 255)},
        {{"/K65541"}, key(5, 255)},  // read modulo 65536
        {{"/K0005,+0003"}, key(5, 3)},
        {{"/K0"}, key(0, 255)},
        {{"/K,0"}, key(1, 0)},
        {{"/K255,1"}, key(0, 2)},  // the last column counts from the stored first column 0
        {{"/K5,"}, Usage},
        {{"/K5,+"}, Usage},
        {{"/K5,+D"}, Usage},
        {{"/K5,D"}, Usage},
        {{"/K5X"}, Usage},
        {{"/K1,10,5"}, Usage},
        {{"/K+5"}, Usage},
        {{"/k5,+3i"}, Outcome{.firstColumn = 5, .columnCount = 3, .ignoreCase = true}},
        {{"/K5,+10D"}, Outcome{.firstColumn = 5, .columnCount = 10, .direction = -1}},
        {{"/K5,10/D"}, Outcome{.firstColumn = 5, .columnCount = 6, .direction = -1}},
        {{"/K2K7"}, key(7, 255)},
        // A later K changes only what it names.
        {{"/K5", "/K,+3"}, key(5, 3)},
        {{"/K5,10", "/K7"}, key(7, 6)},
        {{"/K10", "/K,9"}, key(10, 0)},
        {{"/K10", "/K,8"}, Usage},
        {{"/D", "/K5"}, Outcome{.firstColumn = 5, .direction = -1}},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(describe(c.arguments));
        // The parsed options live in globals and a K leaves alone what it does not name, so rows
        // would leak into each other: after /K5,+10 the row /K,10 would count from column 5 and
        // give 6 instead of 10.
        resetRun();
        parseArguments(c.arguments);
        if (!c.expected) {
            EXPECT_EQ(textlib::RunStatus, textlib::StatusUsage);
            // With no Outcome to read, the row ends here; what a refused run leaves in the key is
            // not checked.
            continue;
        }
        const Outcome& e = *c.expected;
        // The help rule makes a run that routes the help a help run.
        EXPECT_EQ(textlib::RunStatus, e.helpRouting ? textlib::StatusUsage : textlib::StatusOk);
        EXPECT_EQ(mirodane::Key.firstColumn, e.firstColumn);
        EXPECT_EQ(mirodane::Key.columnCount, e.columnCount);
        EXPECT_EQ(mirodane::Key.direction, e.direction);
        EXPECT_EQ(mirodane::Key.ignoreCase, e.ignoreCase);
        EXPECT_EQ(mirodane::Key.lexical, e.lexical);
        EXPECT_EQ(textlib::HelpRouting, e.helpRouting);
    }
}

// In both arguments a valid D follows the error, an unknown letter in one and a range of count 3 -
// 5 + 1 = -1 in the other. A direction still at +1 shows that the D was not acted on.
TEST_F(LineOptions, AnErrorStopsTheArgumentAtOnce) {
    for (const std::string argument : {"/XD", "/K5,3D"}) {
        SCOPED_TRACE(argument);
        resetRun();
        parseArguments({argument});
        EXPECT_EQ(textlib::RunStatus, textlib::StatusUsage);
        EXPECT_EQ(mirodane::Key.direction, +1);
    }
}

// ---- The key of a line ---------------------------------------------------------

TEST_F(LineOptions, CompareKeysFollowsTheChosenOrder) {
    struct Case {
        std::string options;
        std::string a;
        std::string b;
        // Only the sign is laid down; compare may return any size of difference.
        int expectedSign;
    };
    // Rows with columns differ outside the key on purpose: /K2,+2 takes "ab" from both "xab" and
    // "yab", so they tie. With /I letters rank as capitals: z counts as 90, below _ at 95.
    const std::vector<Case> cases = {
        {"", "B", "a", -1},
        {"", "a", "A", +1},
        {"", "abc", "abcd", -1},
        {"/I", "a", "A", 0},
        {"/I", "B", "a", +1},
        {"/I", "_", "z", +1},        // 91..96 follow the letters when case is ignored
        {"/I", "\xE9", "\xC9", +1},  // codes above 127 are never folded
        {"/L", "_", "1", -1},
        {"/L", "A", "a", 0},
        {"/L", "\xE9", "i", 0},
        {"/LI", "_", "1", -1},
        {"/D", "a", "b", -1},  // the direction is the sorter's business
        {"/K2,+2", "xab", "yab", 0},
        {"/K2,+2/I", "xAbQ", "yaBR", 0},
        {"/K5", "abc", "", 0},  // both keys empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("options [" + c.options + "] A \"" + c.a + "\" B \"" + c.b + "\"");
        resetRun();
        // A row without options parses nothing and compares by the defaults.
        if (!c.options.empty()) parseArguments({c.options});
        // A refused option would leave the comparison to test some other key, so the test ends
        // here.
        ASSERT_EQ(textlib::RunStatus, textlib::StatusOk);
        const BoundedString a = bounded(c.a);
        const BoundedString b = bounded(c.b);
        // Made anew for each row, after parsing, since it depends on the key just chosen. The same
        // key also picks the columns that are compared.
        const textlib::KeyOrder order = textlib::keyOrder(mirodane::Key);
        int d = order.compare(textlib::keyColumns(a, mirodane::Key),
                              textlib::keyColumns(b, mirodane::Key));
        // Reduces the result to -1, 0 or +1: 7 gives 1 - 0, -7 gives 0 - 1.
        EXPECT_EQ((d > 0) - (d < 0), c.expectedSign);
    }
}

}  // namespace
