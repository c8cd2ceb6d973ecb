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
#include "sort_engine.h"
#include "sort_key.h"

namespace {

using textlib::TextView;
using Keys = std::vector<std::string>;

TextView viewOf(const std::string& s) {
    return TextView(reinterpret_cast<const std::uint8_t*>(s.data()),
                    static_cast<std::uint8_t>(s.size()));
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
    {"/I",
     {.firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true},
     textlib::compareIgnoreCase},
    {"/I /D",
     {.firstColumn = 1, .columnCount = 255, .direction = -1, .ignoreCase = true},
     textlib::compareIgnoreCase},
    {"/L",
     {.firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true},
     textlib::compareLexical},
    {"/L /D",
     {.firstColumn = 1, .columnCount = 255, .direction = -1, .lexical = true},
     textlib::compareLexical},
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
Keys sharingPrefix(std::mt19937& random, int count, int shared, int tail,
                   const std::string& alphabet) {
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
        for (int d : {0, 65, 97, 128, 193, 225, 255})
            pairs.push_back(std::string(1, static_cast<char>(c)) + static_cast<char>(d));
    }
    expectStableOrder("each code alone", single);
    expectStableOrder("each code with a second", pairs);
    std::mt19937 random(77);
    Keys mixed;
    for (int i = 0; i < 3000; ++i) {
        std::string k;
        for (int j = static_cast<int>(random() % 14); j > 0; --j)
            k += codes[random() % codes.size()];
        mixed.push_back(k);
    }
    expectStableOrder("random codes", mixed);
}

TEST(SortEngine, EqualEmptyAndPrefixKeysKeepTheirPlaces) {
    expectStableOrder("all equal", Keys(400, "same key, long enough to need words"));
    expectStableOrder("all empty", Keys(50, ""));
    expectStableOrder("equal in pairs", {"b", "a", "b", "a", "B", "A", "c", "b"});
    expectStableOrder("prefixes", {"abcdefg", "abcdef", "", "abcdefgh", "a", "abcdef\x00",
                                   "abcdefg", "ab", "", "abcdeg"});
    expectStableOrder("zero codes", {std::string("\0\0", 2), "", std::string("\0", 1),
                                     std::string("\0\0\0\0\0\0\0", 7),
                                     std::string("\0\0\0\0\0\0", 6), std::string("\0", 1)});
    // Lengths around a word's six bytes: keys that end inside a word.
    Keys ends;
    for (int round = 0; round < 3; ++round) {
        for (int n = 14; n >= 0; --n)
            ends.push_back(std::string(static_cast<std::size_t>(n), round == 1 ? 'A' : 'a'));
    }
    expectStableOrder("keys that end inside a word", ends);
    expectStableOrder("255 characters", {std::string(255, 'z'), std::string(254, 'z'),
                                         std::string(255, 'z'), std::string(254, 'z') + "a"});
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
        expectStableOrder(("shared " + std::to_string(shared) + ", runs of the same").c_str(),
                          runs);
        std::shuffle(runs.begin(), runs.end(), random);
        expectStableOrder(("shared " + std::to_string(shared) + ", the same scattered").c_str(),
                          runs);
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

// Input that already stands in order, in the opposite order, or in a few
// runs of either, takes a shorter way through the engine; keys that tie, in
// part or whole, are where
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
            // Rising over every other key, then falling over the rest; and
            // four rising runs, one after the other.
            Keys organPipe;
            for (std::size_t i = 0; i < inOrder.size(); i += 2) organPipe.push_back(inOrder[i]);
            for (std::size_t i = 1; i < inOrder.size(); i += 2) {
                organPipe.insert(organPipe.end() - static_cast<long>((i - 1) / 2), inOrder[i]);
            }
            Keys fourRuns;
            for (std::size_t r = 0; r < 4; ++r) {
                for (std::size_t i = r; i < inOrder.size(); i += 4) fourRuns.push_back(inOrder[i]);
            }
            Keys fiveRuns;
            for (std::size_t r = 0; r < 5; ++r) {
                for (std::size_t i = r; i < inOrder.size(); i += 5) fiveRuns.push_back(inOrder[i]);
            }
            const std::string what = c.what;
            expectStableOrderIn(o, what + ", in order", inOrder);
            expectStableOrderIn(o, what + ", reversed", reversed);
            expectStableOrderIn(o, what + ", in order but one swap", oneSwapped);
            expectStableOrderIn(o, what + ", reversed but the ends swapped", reversedButOne);
            expectStableOrderIn(o, what + ", in order but the last first", lastMoved);
            expectStableOrderIn(o, what + ", organ pipe", organPipe);
            expectStableOrderIn(o, what + ", four runs in order", fourRuns);
            expectStableOrderIn(o, what + ", five runs in order", fiveRuns);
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

// Lines of x repeated 0 to 120 times, then 1 to 4 more characters: runs of
// ties that share ever longer first bytes, nested as a staircase.
Keys staircase(std::mt19937& random, int count, const std::string& tails) {
    Keys keys;
    for (int i = 0; i < count; ++i) {
        std::string k(random() % 121, 'x');
        for (int j = 1 + static_cast<int>(random() % 4); j > 0; --j) {
            k += tails[random() % tails.size()];
        }
        keys.push_back(k);
    }
    return keys;
}

TEST(SortEngine, StaircasesOfSharedFirstBytesSortAsTheStableSort) {
    std::mt19937 random(1201);
    expectStableOrder("staircase", staircase(random, 5000, "xXyY_a\x01\xF8"));
    expectStableOrder("staircase of x and y", staircase(random, 3000, "xy"));
    Keys steps = staircase(random, 2000, "aX");
    std::sort(steps.begin(), steps.end());
    expectStableOrder("staircase in order", steps);
    // Empty keys among the steps, and entries without a key behind them.
    Keys withEmpty = staircase(random, 3000, "xXa");
    for (std::size_t i = 0; i < withEmpty.size(); i += 37) withEmpty[i].clear();
    expectStableOrder("staircase, empty keys, none", withEmpty, 2600);
}

// True when Order is the stable order of the keys in Keys under O: every
// entry once, and each neighbour after the one before it, or equal to it
// and later in the input. That holds for the stable order alone.
bool isStableOrder(const std::vector<std::uint32_t>& order, const Keys& keys, const Order& o) {
    std::vector<bool> seen(keys.size());
    for (std::uint32_t e : order) {
        if (e >= keys.size() || seen[e]) return false;
        seen[e] = true;
    }
    for (std::size_t i = 1; i < order.size(); ++i) {
        const int c =
            o.oracle(viewOf(keys[order[i - 1]]), viewOf(keys[order[i]])) * o.key.direction;
        if (c > 0 || (c == 0 && order[i - 1] > order[i])) return false;
    }
    return order.size() == keys.size();
}

// A run of ties of every length from 2 to 5000 among other keys: the run
// shares its first 20 bytes and goes on in a few bytes of a small alphabet,
// so that it holds equal keys, prefixes and classes of every size. Each
// length is sorted in one of the orders, in turn.
TEST(SortEngine, TieRunsOfEveryLengthSortAsTheStableSort) {
    std::mt19937 random(5003);
    const std::string shared = "a shared start, then";
    Keys pool;
    for (int i = 0; i < textlib::MaxItems; ++i) {
        std::string k = shared;
        for (int j = static_cast<int>(random() % 4); j > 0; --j) k += "aAb_"[random() % 4];
        pool.push_back(k);
    }
    Keys others;
    for (int i = 0; i < 40; ++i) {
        others.push_back(std::string(1, "0Zz~"[i % 4]) + std::to_string(i));
    }
    std::size_t failures = 0;
    for (int length = 2; length <= textlib::MaxItems; ++length) {
        Keys keys(pool.begin(), pool.begin() + length);
        const std::size_t room = static_cast<std::size_t>(textlib::MaxItems - length);
        const std::size_t placed = std::min(others.size(), room);
        const auto middle = keys.begin() + length / 2;
        keys.insert(middle, others.begin(), others.begin() + static_cast<long>(placed));
        const Order& o = Orders[static_cast<std::size_t>(length) % std::size(Orders)];
        const TestKeys context = {.keys = &keys};
        textlib::ItemTable& table = tableOf(keys.size());
        textlib::sortTable(table, textlib::keyOrder(o.key), {.of = keyOf, .context = &context});
        if (!isStableOrder(entriesOf(table), keys, o)) {
            ADD_FAILURE() << "a run of " << length << " ties, " << o.what;
            if (++failures == 5) break;
        }
    }
}

// A key in several parts, each a key of its own: an entry is known by its
// number, a part by the entry's number and the part's.
struct PartKeys {
    const std::vector<Keys>* parts;  // per entry, the keys of its parts; none beyond them
};

constexpr std::uint32_t PartBits = 8;

std::uint32_t firstPart(const void*, std::uint32_t entry) { return entry << PartBits; }

std::uint32_t nextPart(const void*, std::uint32_t cursor) { return cursor + 1; }

TextView partOf(const void* context, std::uint32_t cursor) {
    const Keys& parts = (*static_cast<const PartKeys*>(context)->parts)[cursor >> PartBits];
    const std::uint32_t part = cursor & ((1u << PartBits) - 1);
    return part < parts.size() ? viewOf(parts[part]) : TextView();
}

// The stable order of entries by their first Count parts, part by part:
// an entry that runs out of parts first orders before the other.
std::vector<std::uint32_t> stableOrderByParts(const std::vector<Keys>& entries, int count,
                                              const Order& o) {
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Keys& x = entries[a];
        const Keys& y = entries[b];
        int c = 0;
        for (std::size_t k = 0; c == 0 && k < static_cast<std::size_t>(count); ++k) {
            if (k >= x.size() || k >= y.size()) {
                c = (k < x.size()) - (k < y.size());
                break;
            }
            c = o.oracle(viewOf(x[k]), viewOf(y[k]));
        }
        return c * o.key.direction < 0;
    });
    return order;
}

void expectStableOrderByParts(const char* what, const std::vector<Keys>& entries, int count) {
    for (const Order& o : Orders) {
        SCOPED_TRACE(std::string(what) + ", " + o.what + ", " + std::to_string(count) + " parts");
        const PartKeys context = {.parts = &entries};
        textlib::ItemTable& table = tableOf(entries.size());
        const textlib::EntryKeys keys = {.of = partOf,
                                         .context = &context,
                                         .start = firstPart,
                                         .next = nextPart,
                                         .parts = count};
        textlib::sortTable(table, textlib::keyOrder(o.key), keys);
        EXPECT_EQ(entriesOf(table), stableOrderByParts(entries, count, o));
    }
}

// Keys in several parts that tie on their first part, whole or in long
// first bytes: the later parts settle them, and a part an entry lacks
// orders before every key.
TEST(SortEngine, KeysInSeveralPartsThatTieOnTheFirstSortAsTheStableSort) {
    std::mt19937 random(3313);
    const std::string line40 = "The quick brown fox jumps over the lazy.";
    auto part = [&random](const std::string& alphabet, int longest) {
        std::string k;
        for (int j = static_cast<int>(random() % static_cast<unsigned>(longest + 1)); j > 0; --j) {
            k += alphabet[random() % alphabet.size()];
        }
        return k;
    };
    std::vector<Keys> sameFirst;
    for (int i = 0; i < 5000; ++i) sameFirst.push_back({line40, part("abAB_", 3), part("ab", 2)});
    for (int count : {2, 3}) expectStableOrderByParts("the same first part", sameFirst, count);
    std::vector<Keys> mixed;
    Keys steps = staircase(random, 3000, "xXa");
    for (int i = 0; i < 3000; ++i) {
        Keys entry;
        entry.push_back(i % 3 == 0 ? line40 : steps[static_cast<std::size_t>(i)]);
        for (int k = static_cast<int>(random() % 5); k > 0; --k) {
            entry.push_back(random() % 4 ? part("xXa", 8) : line40);
        }
        mixed.push_back(entry);
    }
    for (int count : {1, 2, 4, 7}) expectStableOrderByParts("staircases and parts", mixed, count);
    // Entries with no part at all, and one part each, short and identical.
    std::vector<Keys> sparse;
    for (int i = 0; i < 300; ++i) {
        sparse.push_back(i % 4 == 0 ? Keys{} : Keys(1 + random() % 3, "k"));
    }
    expectStableOrderByParts("missing and identical parts", sparse, 3);
    // Many parts, all the same but the last one some entries have.
    std::vector<Keys> deep;
    for (int i = 0; i < 200; ++i) {
        Keys entry(100, line40);
        if (i % 2) entry.push_back(part("ab", 2));
        deep.push_back(entry);
    }
    expectStableOrderByParts("a hundred equal parts", deep, 120);
}

}  // namespace
