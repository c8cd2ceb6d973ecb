/*
 * Builds lists of strings in memory from seeded random numbers, and turns them into files or into
 * arena sizes. Each generator that draws numbers starts its own Random with its own seed, so
 * changing one leaves the others' output alone, while adding or moving a draw inside one changes
 * everything it draws afterwards. The sorted, reversed and organ-pipe lists draw nothing
 * themselves but derive from randomLines and change with it. Strings carry no line ends until
 * writeFile adds them, and paragraphs pass through joined to become lines first.
 */
#include "workloads.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// splitmix64: small, fast and fully defined, unlike the distributions of
// <random>, whose output differs between standard libraries.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // Unsigned arithmetic wraps at 64 bits, and the sequence relies on that.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from Low to High, both included.
    int between(int low, int high) {
        // High must not be below low, since a span of 0 would divide by zero. For between(-2, 2)
        // the remainder of 5 is 0 to 4, which gives -2 to 2.
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
};

// From the space to the tilde: no CR, LF or zero byte can arise, so a text stays one line and
// writeFile can treat it as a C string.
char printable(Random& r) { return static_cast<char>(r.between(32, 126)); }

std::string randomText(Random& r, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += printable(r);
    return s;
}

// A paragraph line must not end in a blank, or the reader would trim it.
std::string paragraphLine(Random& r, int maxLength) {
    // The length is at least 1, which back() below needs. Replacing the blank instead of cutting
    // it keeps the length drawn.
    std::string s = randomText(r, r.between(1, maxLength));
    if (s.back() == ' ') s.back() = '~';
    return s;
}

// 5000 paragraphs of one to MaxLines random lines of 1 to 50 characters.
Paragraphs paragraphsOf(std::uint64_t seed, int maxLines) {
    Random r{seed};
    Paragraphs paragraphs;
    for (int i = 0; i < ItemCount; ++i) {
        Lines p;
        for (int k = r.between(1, maxLines); k > 0; --k) p.push_back(paragraphLine(r, 50));
        paragraphs.push_back(p);
    }
    return paragraphs;
}

}  // namespace

Lines randomLines() {
    Random r{1};
    Lines lines;
    for (int i = 0; i < ItemCount; ++i) lines.push_back(randomText(r, r.between(0, 200)));
    return lines;
}

Lines sortedLines() {
    Lines lines = randomLines();
    std::stable_sort(lines.begin(), lines.end());  // unsigned byte order, as the exact comparison
    return lines;
}

Lines reversedLines() {
    Lines lines = sortedLines();
    std::reverse(lines.begin(), lines.end());
    return lines;
}

Lines equalKeyLines() {
    Random r{2};
    Lines prefixes;
    // Spread over 20 prefixes, 5000 lines leave about 250 to each key.
    for (int i = 0; i < 20; ++i) prefixes.push_back(randomText(r, 10));
    Lines lines;
    for (int i = 0; i < ItemCount; ++i) {
        lines.push_back(prefixes[static_cast<std::size_t>(r.between(0, 19))] +
                        randomText(r, r.between(0, 150)));
    }
    return lines;
}

Lines lexicalLines() {
    Random r{3};
    static const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    // These are 43 characters, matched by the draw from 0 to 42 below; the two must change
    // together.
    static const std::string marks = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~0123456789";
    Lines words;
    for (int i = 0; i < 40; ++i) {
        std::string w;
        for (int k = r.between(3, 9); k > 0; --k)
            w += letters[static_cast<std::size_t>(r.between(0, 25))];
        words.push_back(w);
    }
    Lines lines;
    for (int i = 0; i < ItemCount; ++i) {
        std::string s;
        int target = r.between(0, 200);
        // Whole words are added until the target is reached or passed, and resize then cuts the
        // excess: with target 10, pieces of 6 and 5 make 11, cut to 10. Target 0 skips the loop
        // and gives an empty line.
        while (static_cast<int>(s.size()) < target) {
            for (char c : words[static_cast<std::size_t>(r.between(0, 39))]) {
                s += r.between(0, 3) == 0 ? static_cast<char>(c - 32) : c;
            }
            for (int k = r.between(0, 2); k > 0; --k)
                s += marks[static_cast<std::size_t>(r.between(0, 42))];
        }
        s.resize(static_cast<std::size_t>(target));
        lines.push_back(s);
    }
    return lines;
}

Paragraphs randomParagraphs() { return paragraphsOf(4, 6); }

Paragraphs singleParagraph() {
    Random r{5};
    Lines p;
    // ItemCount limits paragraphs, not the lines inside one, so here the arena is the bound: 5
    // bytes and on average 30.5 characters a line make about 600,000 bytes, which make_workloads
    // checks against ArenaSize.
    for (int i = 0; i < 17000; ++i) p.push_back(paragraphLine(r, 60));
    return {p};
}

Lines identicalLines() {
    Random r{6};
    return Lines(ItemCount, randomText(r, 40));
}

Lines sharedPrefixLines() {
    Random r{7};
    Lines lines;
    for (int i = 0; i < ItemCount; ++i) {
        std::string number = std::to_string(r.between(0, 999999));
        // Zeros pad the number to six digits, so 42 becomes "same key 000042" and byte order is
        // numeric order. A seventh digit would make the count of zeros wrap around.
        lines.push_back("same key " + std::string(6 - number.size(), '0') + number);
    }
    return lines;
}

Paragraphs shortParagraphs() { return paragraphsOf(8, 4); }

Lines organPipeLines() {
    const Lines sorted = sortedLines();
    Lines lines;
    for (std::size_t i = 0; i < sorted.size(); i += 2) lines.push_back(sorted[i]);
    // The largest odd index: 4999 for 5000 lines, 3 for five, whose order becomes 0, 2, 4, 3, 1.
    // The falling loop ends when i drops below zero and wraps to a huge value, which fails i <
    // sorted.size().
    const std::size_t lastOdd = sorted.size() - 1 - sorted.size() % 2;
    for (std::size_t i = lastOdd; i < sorted.size(); i -= 2) lines.push_back(sorted[i]);
    return lines;
}

Lines staircaseLines() {
    Random r{9};
    Lines lines;
    for (int i = 0; i < ItemCount; ++i) {
        // Drawn in a statement of its own so that it comes before the count of x: the operands of
        // + have no fixed order of evaluation.
        const std::string tail = randomText(r, r.between(1, 4));
        lines.push_back(std::string(static_cast<std::size_t>(r.between(0, 120)), 'x') + tail);
    }
    return lines;
}

namespace {

std::string madeUpWord(Random& r) {
    static const char* const syllables[] = {
        "a",  "ab", "an", "ar",  "ba", "be", "con", "de", "di", "en", "er", "in", "la", "le",  "ma",
        "mi", "ne", "o",  "per", "ra", "re", "sa",  "se", "ta", "te", "ti", "to", "un", "ver", "y"};
    std::string w;
    // At least one syllable, so a word is never empty and dictionaryWords may change its first
    // letter.
    for (int k = r.between(1, 4); k > 0; --k) w += syllables[r.between(0, 29)];
    return w;
}

}  // namespace

Lines indentedLines() {
    Random r{10};
    Lines lines;
    int depth = 0;
    for (int i = 0; i < ItemCount; ++i) {
        // The indent moves by at most two levels of four spaces, and the clamp holds it at the
        // edges: from depth 1 a step of -2 gives 0.
        depth = std::clamp(depth + r.between(-2, 2), 0, 8);
        std::string s(static_cast<std::size_t>(4 * depth), ' ');
        for (int k = r.between(1, 8); k > 0; --k) s += madeUpWord(r) + (k > 1 ? " " : "");
        lines.push_back(s);
    }
    return lines;
}

Lines dictionaryWords() {
    Random r{11};
    Lines words;
    while (static_cast<int>(words.size()) < ItemCount) {
        std::string w = madeUpWord(r);
        if (r.between(0, 4) == 0) w[0] = static_cast<char>(w[0] - 32);
        words.push_back(w);
        // The word just added may have filled the list, so the form with 's needs a second check
        // to keep the total at exactly ItemCount.
        const bool room = static_cast<int>(words.size()) < ItemCount;
        if (r.between(0, 5) == 0 && room) words.push_back(w + "'s");
    }
    // A dictionary's order: by the letters, case and apostrophes aside.
    auto folded = [](const std::string& w) {
        std::string f;
        for (char c : w) {
            if (c != '\'') f += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        return f;
    };
    auto before = [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); };
    // Words that differ only in case or apostrophes compare equal here; the stable sort keeps them
    // in the order they were made.
    std::stable_sort(words.begin(), words.end(), before);
    return words;
}

Paragraphs sharedFirstLineParagraphs() {
    Random r{12};
    Paragraphs paragraphs;
    for (int i = 0; i < ItemCount; ++i) {
        Lines p = {"The same first line stands in every paragraph."};
        for (int k = r.between(1, 3); k > 0; --k) p.push_back(paragraphLine(r, 50));
        paragraphs.push_back(p);
    }
    return paragraphs;
}

bool writeFile(const std::string& path, const Lines& lines, const char* lineEnd) {
    // Binary mode writes lineEnd as given, where text mode could turn an LF into CR LF on some
    // platforms.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    for (const std::string& s : lines) {
        std::fputs(s.c_str(), f);
        std::fputs(lineEnd, f);
    }
    return std::fclose(f) == 0;
}

Lines joined(const Paragraphs& paragraphs) {
    Lines lines;
    for (const Lines& p : paragraphs) {
        // The blank line goes before each paragraph once there are lines, so none leads or trails:
        // {a, b} and {c} become a, b, an empty line, c.
        if (!lines.empty()) lines.emplace_back();
        lines.insert(lines.end(), p.begin(), p.end());
    }
    return lines;
}

std::uint32_t lineArenaBytes(const Lines& lines) {
    std::uint32_t bytes = 0;
    for (const std::string& s : lines) bytes += 1 + static_cast<std::uint32_t>(s.size());
    return bytes;
}

std::uint32_t paragraphArenaBytes(const Paragraphs& paragraphs) {
    std::uint32_t bytes = 0;
    for (const Lines& p : paragraphs) {
        // Takes the paragraphs before joining, so the blank lines between them cost nothing. A
        // line of 10 characters counts as 15 bytes.
        for (const std::string& s : p) bytes += 4 + 1 + static_cast<std::uint32_t>(s.size());
    }
    return bytes;
}

}  // namespace bench
