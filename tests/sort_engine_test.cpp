// The sort engine against a plain stable sort with the comparisons
// themselves, on keys chosen to meet the edges of its sort words: keys that
// tie in their first 6, 8 and 16 bytes, every code 0..255, equal keys in
// both directions, empty keys, prefixes, and keys that end inside a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "sort_key.h"
#include "sort_engine.h"

namespace {

using textlib::TextView;
using Keys = std::vector<std::string>;

TextView viewOf(const std::string& s) {
    return TextView(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::uint8_t>(s.size()));
}

// The keys of a table under sort; an entry is the number of its key, and
// entries from FirstWithoutKey on have no key at all.
struct TestKeys {
    const Keys* keys;
    std::uint32_t firstWithoutKey = 0xFFFFFFFF;
};

TextView keyOf(const void* context, std::uint32_t entry) {
    const TestKeys& t = *static_cast<const TestKeys*>(context);
    return entry >= t.firstWithoutKey ? TextView() : viewOf((*t.keys)[entry]);
}

// The table 0 .. Count - 1, and the same entries back as a vector.
textlib::ItemTable& tableOf(std::size_t count) {
    static textlib::ItemTable table;
    table.count = static_cast<std::int16_t>(count);
    std::iota(table.entries, table.entries + count, 0u);
    return table;
}

std::vector<std::uint32_t> entriesOf(const textlib::ItemTable& table) {
    return std::vector<std::uint32_t>(table.entries, table.entries + table.count);
}

struct Order {
    const char* what;
    textlib::ColumnKey key;
    textlib::KeyComparison oracle;
};

const Order Orders[] = {
    {"exact", {.firstColumn = 1, .columnCount = 255, .direction = +1}, textlib::compareExact},
    {"exact /D", {.firstColumn = 1, .columnCount = 255, .direction = -1}, textlib::compareExact},
    {"/I", {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true}, textlib::compareIgnoreCase},
    {"/I /D", {.firstColumn = 1, .columnCount = 255, .direction = -1, .ignoreCase = true}, textlib::compareIgnoreCase},
    {"/L", {.firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true}, textlib::compareLexical},
    {"/L /D", {.firstColumn = 1, .columnCount = 255, .direction = -1, .lexical = true}, textlib::compareLexical},
};

// The key numbers in the order of a plain stable sort by the comparison,
// entries without a key first (last when descending).
std::vector<std::uint32_t> stableOrder(const Keys& keys, std::uint32_t withoutKey, const Order& o) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        int c;
        if (a >= withoutKey || b >= withoutKey) c = (a < withoutKey) - (b < withoutKey);
        else c = o.oracle(viewOf(keys[a]), viewOf(keys[b]));
        return c * o.key.direction < 0;
    });
    return order;
}

// Sorts the keys in the given input order with the engine and with the
// plain stable sort, in one order.
void expectStableOrderIn(const Order& o, const std::string& what, const Keys& keys,
                         std::uint32_t withoutKey = 0xFFFFFFFF) {
    ASSERT_LE(keys.size(), static_cast<std::size_t>(textlib::MaxItems));
    SCOPED_TRACE(what + ", " + o.what + ", " + std::to_string(keys.size()) + " keys");
    const TestKeys context = {.keys = &keys, .firstWithoutKey = withoutKey};
    textlib::ItemTable& table = tableOf(keys.size());
    textlib::sortTable(table, textlib::keyOrder(o.key), {.of = keyOf, .context = &context});
    EXPECT_EQ(entriesOf(table), stableOrder(keys, withoutKey, o));
}

// The same in every order.
void expectStableOrder(const char* what, const Keys& keys, std::uint32_t withoutKey = 0xFFFFFFFF) {
    for (const Order& o : Orders) expectStableOrderIn(o, what, keys, withoutKey);
}

// Keys that share their first Shared bytes and go on for up to Tail more,
// over a small alphabet so that many of them tie further on.
Keys sharingPrefix(std::mt19937& random, int count, int shared, int tail, const std::string& alphabet) {
    std::string prefix;
    for (int i = 0; i < shared; ++i) prefix += alphabet[random() % alphabet.size()];
    Keys keys;
    for (int i = 0; i < count; ++i) {
        std::string k = prefix.substr(0, random() % 4 == 0 ? random() % (shared + 1) : shared);
        const int more = static_cast<int>(random() % static_cast<unsigned>(tail + 1));
        for (int j = 0; j < more; ++j) k += alphabet[random() % alphabet.size()];
        keys.push_back(k);
    }
    return keys;
}

std::string allCodes() {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}

TEST(SortEngine, KeysThatTieInTheirFirstBytesSortAsTheStableSort) {
    std::mt19937 random(1103);
    const std::string small = "aAbB_[1 \xE1\xC1";
    for (int shared : {6, 8, 16}) {
        const std::string what = "tie in " + std::to_string(shared) + " bytes";
        expectStableOrder(what.c_str(), sharingPrefix(random, 300, shared, 10, small));
        expectStableOrder(what.c_str(), sharingPrefix(random, 5000, shared, 20, small));
        expectStableOrder(what.c_str(), sharingPrefix(random, 2000, shared, 6, allCodes()));
    }
    // Long keys that tie up to their very last bytes.
    expectStableOrder("long ties", sharingPrefix(random, 500, 248, 7, "aA"));
}

TEST(SortEngine, CrowdedAndSparseKeysAtEveryTableSizeSortAsTheStableSort) {
    // Digits after a shared start crowd a few of the first pass's buckets;
    // random codes among them leave the others sparse.
    std::mt19937 random(4242);
    const std::string codes = allCodes();
    for (int count : {3, 17, 40, 100, 700, 2500, 5000}) {
        Keys keys;
        for (int i = 0; i < count; ++i) {
            std::string k = random() % 3 == 0 ? "" : "key ";
            const int digits = static_cast<int>(random() % 9);
            for (int j = 0; j < digits; ++j) k += static_cast<char>('0' + random() % 10);
            if (random() % 5 == 0) k += codes[random() % codes.size()];
            keys.push_back(k);
        }
        expectStableOrder(("crowded and sparse, " + std::to_string(count)).c_str(), keys);
    }
}

TEST(SortEngine, EveryCodeSortsAsTheStableSort) {
    const std::string codes = allCodes();
    Keys single;
    Keys pairs;
    for (int c = 255; c >= 0; --c) {
        single.push_back(std::string(1, static_cast<char>(c)));
        for (int d : {0, 65, 97, 128, 193, 225, 255}) pairs.push_back(std::string(1, static_cast<char>(c)) + static_cast<char>(d));
    }
    expectStableOrder("each code alone", single);
    expectStableOrder("each code with a second", pairs);
    std::mt19937 random(77);
    Keys mixed;
    for (int i = 0; i < 3000; ++i) {
        std::string k;
        for (int j = static_cast<int>(random() % 14); j > 0; --j) k += codes[random() % codes.size()];
        mixed.push_back(k);
    }
    expectStableOrder("random codes", mixed);
}

TEST(SortEngine, EqualEmptyAndPrefixKeysKeepTheirPlaces) {
    expectStableOrder("all equal", Keys(400, "same key, long enough to need words"));
    expectStableOrder("all empty", Keys(50, ""));
    expectStableOrder("equal in pairs", {"b", "a", "b", "a", "B", "A", "c", "b"});
    expectStableOrder("prefixes", {"abcdefg", "abcdef", "", "abcdefgh", "a", "abcdef\x00", "abcdefg", "ab", "", "abcdeg"});
    expectStableOrder("zero codes", {std::string("\0\0", 2), "", std::string("\0", 1), std::string("\0\0\0\0\0\0\0", 7),
                                     std::string("\0\0\0\0\0\0", 6), std::string("\0", 1)});
    // Lengths around a word's six bytes: keys that end inside a word.
    Keys ends;
    for (int round = 0; round < 3; ++round) {
        for (int n = 14; n >= 0; --n) ends.push_back(std::string(static_cast<std::size_t>(n), round == 1 ? 'A' : 'a'));
    }
    expectStableOrder("keys that end inside a word", ends);
    expectStableOrder("255 characters", {std::string(255, 'z'), std::string(254, 'z'), std::string(255, 'z'),
                                          std::string(254, 'z') + "a"});
}

// Keys that are the same to their end, in one run or in many among other
// keys, and keys that share long first parts (around the words' six bytes
// and beyond), are settled without sorting them again; the order must stay
// the stable sort's.
TEST(SortEngine, IdenticalKeysAndLongSharedFirstBytesSortAsTheStableSort) {
    std::mt19937 random(9091);
    const std::string line40 = "The quick brown fox jumps over the lazy.";
    expectStableOrder("5000 identical keys", Keys(5000, line40));
    for (int shared : {5, 6, 7, 9, 12, 13, 18}) {
        const std::string prefix = line40.substr(0, static_cast<std::size_t>(shared));
        Keys numbered;
        for (int i = 0; i < 3000; ++i) numbered.push_back(prefix + std::to_string(random() % 2000));
        expectStableOrder(("shared " + std::to_string(shared) + ", then digits").c_str(), numbered);
        // Runs of identical keys among others that share the prefix.
        Keys runs;
        for (int i = 0; i < 200; ++i) {
            const std::string key = prefix + std::string(1 + random() % 20, "aAb"[random() % 3]);
            for (int j = static_cast<int>(random() % 30); j >= 0; --j) runs.push_back(key);
        }
        runs.resize(std::min<std::size_t>(runs.size(), 5000));
        expectStableOrder(("shared " + std::to_string(shared) + ", runs of the same").c_str(), runs);
        std::shuffle(runs.begin(), runs.end(), random);
        expectStableOrder(("shared " + std::to_string(shared) + ", the same scattered").c_str(), runs);
    }
    // A few distinct long keys, each many times, apart only at their ends.
    Keys ends;
    for (int i = 0; i < 2000; ++i) {
        std::string key(40, 'k');
        key[30] = "abcdef"[random() % 6];
        ends.push_back(key);
    }
    expectStableOrder("apart only in byte 31", ends);
    // Identical keys and, behind them, entries without a key.
    expectStableOrder("identical, then none", {line40, line40, line40, "", "", ""}, 3);
    expectStableOrder("none but empty keys", {"", "", ""}, 0);
}

TEST(SortEngine, EntriesWithoutAKeyOrderBeforeEveryKey) {
    // Entries 4 to 6 have no key; the empty key is still a key.
    expectStableOrder("without a key", {"b", "", "a", "", "x", "y", "z"}, 4);
}

// Input that already stands in order, or in the opposite order, takes a
// shorter way through the engine; keys that tie, in part or whole, are where
// a plain reversal would break the stable order.
TEST(SortEngine, InputInOrderOrReversedSortsAsTheStableSort) {
    std::mt19937 random(2417);
    const std::string small = "aAbB_[1 \xE1\xC1";
    struct Case {
        const char* what;
        Keys keys;
    };
    const Case cases[] = {
        {"distinct keys", sharingPrefix(random, 3000, 0, 12, allCodes())},
        {"ties in the first word", sharingPrefix(random, 2000, 6, 3, "ab")},
        {"ties beyond the first word", sharingPrefix(random, 2000, 16, 4, small)},
        {"many equal keys", sharingPrefix(random, 1000, 3, 1, "aA")},
        {"all equal", Keys(300, "same key")},
        {"empty and short keys", sharingPrefix(random, 500, 2, 2, "aA")},
    };
    for (const Case& c : cases) {
        for (const Order& o : Orders) {
            // The keys as this order sorts them, then rearranged.
            Keys inOrder;
            for (std::uint32_t k : stableOrder(c.keys, 0xFFFFFFFF, o)) inOrder.push_back(c.keys[k]);
            Keys reversed(inOrder.rbegin(), inOrder.rend());
            Keys oneSwapped = inOrder;
            std::swap(oneSwapped[oneSwapped.size() / 3], oneSwapped[oneSwapped.size() / 3 + 7]);
            Keys reversedButOne = reversed;
            std::swap(reversedButOne.front(), reversedButOne.back());
            Keys lastMoved = inOrder;
            std::rotate(lastMoved.begin(), lastMoved.end() - 1, lastMoved.end());
            const std::string what = c.what;
            expectStableOrderIn(o, what + ", in order", inOrder);
            expectStableOrderIn(o, what + ", reversed", reversed);
            expectStableOrderIn(o, what + ", in order but one swap", oneSwapped);
            expectStableOrderIn(o, what + ", reversed but the ends swapped", reversedButOne);
            expectStableOrderIn(o, what + ", in order but the last first", lastMoved);
        }
    }
    // Entries without a key, after keys in descending order, are the keys
    // reversed when descending.
    expectStableOrder("keys falling, then none", {"d", "c", "c", "b", "a", "", ""}, 5);
    expectStableOrder("keys rising, then none", {"", "a", "b", "b", "c"}, 3);
}

TEST(SortEngine, ShortTablesStayAsTheyAre) {
    expectStableOrder("one entry", {"only"});
    expectStableOrder("no entry", {});
}

// The program's comparison settles entries with equal keys, and it alone.
TEST(SortEngine, TheProgramsComparisonSettlesEqualKeys) {
    const Keys keys = {"k", "j", "k", "k", "j", "k"};
    const TestKeys context = {.keys = &keys};
    // What the comparison sees beyond the key, and the direction it applies.
    struct Later {
        std::vector<int> values;
        int direction;
    };
    auto compareLater = [](const void* later, std::uint32_t a, std::uint32_t b) {
        const Later& l = *static_cast<const Later*>(later);
        return (l.values[a] - l.values[b]) * l.direction;
    };
    for (int direction : {+1, -1}) {
        SCOPED_TRACE(direction);
        const Later later = {.values = {3, 1, 2, 1, 0, 2}, .direction = direction};
        textlib::ItemTable& table = tableOf(keys.size());
        const textlib::ColumnKey key = {.firstColumn = 1, .columnCount = 255, .direction = static_cast<std::int16_t>(direction)};
        textlib::sortTable(table, textlib::keyOrder(key), {.of = keyOf, .context = &context},
                           {.compare = compareLater, .context = &later});
        if (direction > 0) EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{4, 1, 3, 2, 5, 0}));
        else EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{0, 2, 5, 3, 1, 4}));
    }
    // Keys that are all the same, short and long, and long keys the same
    // within two groups: the comparison alone orders each group.
    const std::string same(40, 'k');
    const std::string other = "j" + std::string(39, 'k');
    const Keys allSame(6, same);
    const Keys twoGroups = {same, other, same, same, other, same};
    for (const Keys* k : {&allSame, &twoGroups}) {
        for (int direction : {+1, -1}) {
            SCOPED_TRACE(direction);
            const TestKeys keysContext = {.keys = k};
            const Later later = {.values = {3, 1, 2, 1, 0, 2}, .direction = direction};
            textlib::ItemTable& table = tableOf(k->size());
            const textlib::ColumnKey key = {.firstColumn = 1, .columnCount = 255, .direction = static_cast<std::int16_t>(direction)};
            textlib::sortTable(table, textlib::keyOrder(key), {.of = keyOf, .context = &keysContext},
                               {.compare = compareLater, .context = &later});
            if (k == &twoGroups) {
                if (direction > 0) EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{4, 1, 3, 2, 5, 0}));
                else EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{0, 2, 5, 3, 1, 4}));
            } else if (direction > 0) {
                EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{4, 1, 3, 2, 5, 0}));
            } else {
                EXPECT_EQ(entriesOf(table), (std::vector<std::uint32_t>{0, 2, 5, 1, 3, 4}));
            }
        }
    }
    // Long runs of such keys, against the stable sort by key, then by the
    // comparison.
    Keys many;
    Later later = {.values = {}, .direction = +1};
    for (int i = 0; i < 300; ++i) {
        many.push_back(i % 3 == 0 ? other : same);
        later.values.push_back(i * 7 % 11);
    }
    const TestKeys manyContext = {.keys = &many};
    for (int direction : {+1, -1}) {
        SCOPED_TRACE(direction);
        later.direction = direction;
        textlib::ItemTable& table = tableOf(many.size());
        const textlib::ColumnKey key = {.firstColumn = 1, .columnCount = 255, .direction = static_cast<std::int16_t>(direction)};
        textlib::sortTable(table, textlib::keyOrder(key), {.of = keyOf, .context = &manyContext},
                           {.compare = compareLater, .context = &later});
        std::vector<std::uint32_t> expected(many.size());
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (many[a] != many[b]) return (many[a] < many[b]) == (direction > 0);
            return compareLater(&later, a, b) < 0;
        });
        EXPECT_EQ(entriesOf(table), expected);
    }
}

}  // namespace
