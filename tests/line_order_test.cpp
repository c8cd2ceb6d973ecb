// The line sorter's sort of its table, on lines stored through the store's
// own record functions, against a plain stable sort by the comparison of
// the key columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame.h"
#include "item_arena.h"
#include "line_order.h"
#include "line_program.h"
#include "line_store.h"
#include "option_helpers.h"
#include "text_helpers.h"

namespace {

// Orders two stored lines by their keys, the direction applied: negative
// when A goes first.
int compareLines(std::uint32_t a, std::uint32_t b) {
    const mirodane::KeySpec& key = mirodane::Key;
    const textlib::TextView keyA = textlib::keyColumns(mirodane::storedLine(a), key);
    const textlib::TextView keyB = textlib::keyColumns(mirodane::storedLine(b), key);
    return textlib::keyOrder(key).compare(keyA, keyB) * key.direction;
}

class LineOrder : public ::testing::Test {
protected:
    void SetUp() override {
        textlib::takeArena();
        textlib::openArena();
        unit::resetRun(mirodane::setKeyDefaults);
    }
    void TearDown() override { textlib::releaseArena(); }

    static void storeLines(const std::vector<std::string>& lines) {
        textlib::openArena();
        mirodane::LineTable.count = 0;
        for (const std::string& text : lines) {
            std::uint32_t line = mirodane::storeLine(unit::bounded(text));
            ASSERT_NE(line, mirodane::NoLine);
            mirodane::LineTable.entries[mirodane::LineTable.count++] = line;
        }
    }

    static std::vector<std::string> tableText() {
        std::vector<std::string> lines;
        for (int i = 0; i < mirodane::LineTable.count; ++i)
            lines.push_back(unit::plain(mirodane::storedLine(mirodane::LineTable.entries[i])));
        return lines;
    }

    // The lines sorted under each option set, as given, then already in that
    // order, then in the opposite one, against the plain stable sort.
    static void expectAgreement(const std::vector<std::vector<std::string>>& optionSets,
                                const std::vector<std::string>& lines) {
        for (const std::vector<std::string>& options : optionSets) {
            SCOPED_TRACE(unit::describe(options));
            unit::resetRun(mirodane::setKeyDefaults);
            unit::parseArguments(mirodane::Program, options);
            ASSERT_EQ(textlib::RunStatus, textlib::StatusOk);
            std::vector<std::string> input = lines;
            for (const char* arrangement : {"as generated", "in order", "reversed"}) {
                SCOPED_TRACE(arrangement);
                storeLines(input);
                std::vector<std::uint32_t> expected(
                    mirodane::LineTable.entries,
                    mirodane::LineTable.entries + mirodane::LineTable.count);
                std::stable_sort(
                    expected.begin(), expected.end(),
                    [](std::uint32_t a, std::uint32_t b) { return compareLines(a, b) < 0; });
                mirodane::orderLines();
                EXPECT_TRUE(
                    std::equal(expected.begin(), expected.end(), mirodane::LineTable.entries));
                if (input == lines) input = tableText();
                else std::reverse(input.begin(), input.end());
            }
        }
    }
};

TEST_F(LineOrder, RecordsReadBackAsStored) {
    storeLines({"", "a", std::string(255, 'x')});
    EXPECT_EQ(tableText(), (std::vector<std::string>{"", "a", std::string(255, 'x')}));
}

TEST_F(LineOrder, EqualKeysKeepTheirInputOrderInBothDirections) {
    unit::parseArguments(mirodane::Program, {"/K1,1", "/D"});
    ASSERT_EQ(textlib::RunStatus, textlib::StatusOk);
    storeLines({"b1", "a1", "b2"});
    mirodane::orderLines();
    EXPECT_EQ(tableText(), (std::vector<std::string>{"b1", "b2", "a1"}));
}

TEST_F(LineOrder, TheSortAgreesWithAStableSortByTheKeyComparison) {
    const std::vector<std::vector<std::string>> optionSets = {
        {},           {"/D"},     {"/I"},           {"/I/D"}, {"/L"},
        {"/L", "/D"}, {"/K5,20"}, {"/K3,+8", "/D"}, {"/K7"},  {"/K,+0"},
        {"/K0,5"},    {"/K250"},  {"/K2,9/L"},
    };
    // Lines from a few stems over a small alphabet with codes above 127, so
    // that keys tie in their first 6, 8 and 16 bytes and end inside words.
    const std::vector<std::string> stems = {
        "", "sort", "sorting", "sorting lines", "SORTING LINES, ", "sorting lines, by"};
    const std::string alphabet = "aAbB_[1 -\xE1\xC1\x7F\x01";
    std::mt19937 random(5150);
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        std::string line = stems[random() % stems.size()];
        for (int j = static_cast<int>(random() % 12); j > 0; --j)
            line += alphabet[random() % alphabet.size()];
        lines.push_back(line);
    }
    expectAgreement(optionSets, lines);
}

// Identical lines, alone and in runs among others, and lines that share
// their first 6, 9, 12 or 18 bytes, whole or within the key columns.
TEST_F(LineOrder, IdenticalLinesAndLongSharedStartsAgreeWithTheStableSort) {
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"/D"}, {"/I"}, {"/L", "/D"}, {"/K3,30"}, {"/K2,+12", "/D"}, {"/K10"},
    };
    const std::string line40 = "The quick brown fox jumps over the lazy.";
    expectAgreement(optionSets, std::vector<std::string>(5000, line40));
    std::mt19937 random(6060);
    for (int shared : {6, 9, 12, 18}) {
        SCOPED_TRACE(shared);
        std::vector<std::string> lines;
        while (lines.size() < 4000) {
            std::string line =
                line40.substr(0, static_cast<std::size_t>(shared)) + std::to_string(random() % 500);
            if (random() % 3 == 0) line += "Aa"[random() % 2];
            for (int j = static_cast<int>(random() % 8); j >= 0; --j) lines.push_back(line);
        }
        expectAgreement(optionSets, lines);
    }
}

}  // namespace
