/*
 * Cuts input text into lines, names the first kind of loss in that cut, cuts and compares keys,
 * and cuts output text back into lines. The functions share no state, but cutInputLines and lossOf
 * must treat CR, LF, Ctrl-Z and the kept length alike, since one gives what is kept and the other
 * what is lost.
 */
#include "text_model.h"

namespace fuzz {

namespace {

constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char CtrlZ = 26;

bool isTrailingBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == LF || c == 11 || c == 12;
}

unsigned char folded(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Control characters, then punctuation (space included), then digits, then
// letters; case does not count and a code above 127 counts as its low 7
// bits.
int lexicalRank(unsigned char c) {
    // The high bit goes before the case is folded: 0xE1 becomes 'a', then 'A'. The other way round
    // it would stay 'a' and land among the punctuation.
    unsigned char u = folded(static_cast<unsigned char>(c & 0x7F));
    int group = 1;
    if (u < 32 || u == 127) group = 0;
    else if (u >= '0' && u <= '9') group = 2;
    else if (u >= 'A' && u <= 'Z') group = 3;
    // The group outweighs the code, which is at most 127: '[' gives 347, '9' 569 and 'A' 833.
    return group * 256 + u;
}

int rankOf(unsigned char c, const KeyOrder& order) {
    // Lexical is asked first because it folds case itself, whatever ignoreCase says.
    if (order.lexical) return lexicalRank(c);
    if (order.ignoreCase) return folded(c);
    return c;
}

}  // namespace

std::vector<std::string> cutInputLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) != CtrlZ) {
        std::size_t start = pos;
        while (pos < text.size() && static_cast<unsigned char>(text[pos]) != CR &&
               static_cast<unsigned char>(text[pos]) != CtrlZ) {
            ++pos;
        }
        // The scan has already run to the line's end, so the rest of a 300-character line is
        // dropped and does not become a line of its own.
        std::size_t length = pos - start;
        lines.emplace_back(text.substr(start, length < KeptLineLength ? length : KeptLineLength));
        if (pos < text.size() && static_cast<unsigned char>(text[pos]) == CR) {
            ++pos;
            if (pos < text.size() && static_cast<unsigned char>(text[pos]) == LF) ++pos;
        }
    }
    return lines;
}

Loss lossOf(std::string_view text) {
    const std::size_t mark = text.find(static_cast<char>(CtrlZ));
    const std::string_view read = text.substr(0, mark);
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (static_cast<unsigned char>(read[i]) == LF &&
            (i == 0 || static_cast<unsigned char>(read[i - 1]) != CR))
            return Loss::LineFeed;
    }
    // A line of 255 characters passes and one of 256 is a loss. The last line ends at read.size(),
    // which puts start beyond it and stops the loop.
    for (std::size_t start = 0; start <= read.size();) {
        std::size_t end = read.find(static_cast<char>(CR), start);
        if (end == std::string_view::npos) end = read.size();
        if (end - start > KeptLineLength) return Loss::LongLine;
        start = end + 1;
        if (start < read.size() && static_cast<unsigned char>(read[start]) == LF) ++start;
    }
    if (mark != std::string_view::npos &&
        text.find_first_not_of(static_cast<char>(CtrlZ), mark) != std::string_view::npos)
        return Loss::TextAfterMark;
    return Loss::None;
}

std::string trimTrailingBlanks(std::string line) {
    while (!line.empty() && isTrailingBlank(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// Empty text is valid and gives no lines. On false, lines still holds those cut before the fault:
// "A" CR LF "B" leaves "A".
bool cutOutputLines(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t cr = text.find(static_cast<char>(CR), start);
        if (cr == std::string_view::npos || cr + 1 >= text.size() ||
            text[cr + 1] != static_cast<char>(LF)) {
            return false;
        }
        lines.emplace_back(text.substr(start, cr - start));
        start = cr + 2;
    }
    return true;
}

std::string keyOf(const std::string& line, const KeyOrder& order) {
    std::size_t first = order.firstColumn < 1 ? 1 : static_cast<std::size_t>(order.firstColumn);
    // Returning here keeps substr from throwing on a start beyond the line. Columns 3 and 4 of
    // "ABCDE" (first 3, count 2) give "CD".
    if (first > line.size()) return std::string();
    return line.substr(first - 1, static_cast<std::size_t>(order.columnCount));
}

int compareKeyTexts(const std::string& a, const std::string& b, const KeyOrder& order) {
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        int ra = rankOf(static_cast<unsigned char>(a[i]), order);
        int rb = rankOf(static_cast<unsigned char>(b[i]), order);
        if (ra != rb) return ra < rb ? -1 : 1;
    }
    // With equal ranks so far, the shorter key comes first: "AB" before "ABC".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace fuzz
