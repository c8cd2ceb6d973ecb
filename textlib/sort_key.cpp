#include "sort_key.h"

#include <array>

namespace textlib {

namespace {

// Each code reduced for the lexical order: its low 7 bits, a..z folded to
// A..Z. One table read per character keeps the comparison loop short.
constexpr std::array<std::uint8_t, 256> buildReducedCodes() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        int u = c & 0x7F;
        table[static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(u >= 'a' && u <= 'z' ? u - 32 : u);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> ReducedCodes = buildReducedCodes();

using RankTable = std::array<std::uint8_t, 256>;

RankTable exactRanks() {
    RankTable ranks{};
    for (int c = 0; c < 256; ++c) ranks[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    return ranks;
}

RankTable foldedRanks() {
    RankTable ranks{};
    for (int c = 0; c < 256; ++c)
        ranks[static_cast<std::size_t>(c)] = upperChar(static_cast<std::uint8_t>(c));
    return ranks;
}

// Each code's place among the distinct lexical keys: codes with one key
// share a rank, and ranks follow the keys' numeric order.
RankTable lexicalRanks() {
    constexpr std::size_t LowestKey = '0' * 256;  // the key of a control character, the first class
    constexpr std::size_t ClassSpan = 5 * 256;    // the classes '0' to '4'
    std::array<std::uint8_t, ClassSpan + 1> below{};
    for (int c = 0; c < 256; ++c)
        below[lexicalKey(static_cast<std::uint8_t>(c)) - LowestKey + 1] = 1;
    for (std::size_t k = 1; k <= ClassSpan; ++k)
        below[k] = static_cast<std::uint8_t>(below[k] + below[k - 1]);
    RankTable ranks{};
    for (int c = 0; c < 256; ++c)
        ranks[static_cast<std::size_t>(c)] =
            below[lexicalKey(static_cast<std::uint8_t>(c)) - LowestKey];
    return ranks;
}

}  // namespace

std::int16_t compareExactN(TextView a, TextView b, std::uint8_t n) {
    return compareLimited(a, b, n,
                          [](std::uint8_t x, std::uint8_t y) { return (x > y) - (x < y); });
}

std::int16_t compareExact(TextView a, TextView b) { return compareExactN(a, b, MaxStringLength); }

std::int16_t compareIgnoreCaseN(TextView a, TextView b, std::uint8_t n) {
    return compareLimited(
        a, b, n, [](std::uint8_t x, std::uint8_t y) { return upperChar(x) - upperChar(y); });
}

std::int16_t compareIgnoreCase(TextView a, TextView b) {
    return compareIgnoreCaseN(a, b, MaxStringLength);
}

std::int16_t compareLexicalN(TextView a, TextView b, std::uint8_t n) {
    return compareLimited(a, b, n, [](std::uint8_t x, std::uint8_t y) {
        const std::uint8_t rx = ReducedCodes[x];
        const std::uint8_t ry = ReducedCodes[y];
        return rx == ry ? 0 : compareLexicalChars(rx, ry);
    });
}

std::int16_t compareLexical(TextView a, TextView b) {
    return compareLexicalN(a, b, MaxStringLength);
}

KeyOrder keyOrder(const ColumnKey& key) {
    // The lexical order folds case by itself, so it wins over ignoreCase.
    if (key.lexical) {
        static const RankTable lexical = lexicalRanks();
        return {.compare = compareLexical, .ranks = lexical.data(), .direction = key.direction};
    }
    if (key.ignoreCase) {
        // Upper-casing both keys and comparing them exactly orders as the
        // case-insensitive comparison does, without the copies.
        static const RankTable folded = foldedRanks();
        return {.compare = compareIgnoreCase, .ranks = folded.data(), .direction = key.direction};
    }
    static const RankTable exact = exactRanks();
    return {.compare = compareExact,
            .ranks = exact.data(),
            .direction = key.direction,
            .ranksAreCodes = true};
}

TextView keyColumns(TextView line, const ColumnKey& key) {
    return substringView(line, key.firstColumn, key.columnCount);
}

bool keyIsWholeLine(const ColumnKey& key) { return key.firstColumn <= 1 && key.columnCount == 255; }

}  // namespace textlib
