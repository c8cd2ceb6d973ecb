// What the sorters must do, written from their definitions and not from
// their code, so the fuzz targets can judge a run by it: how input text is
// cut into lines, how a key is cut from a line, the three orders of keys,
// and how output text is cut back into lines.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

constexpr std::size_t KeptLineLength = 255;
constexpr std::size_t MaxItems = 5000;  // lines or paragraphs a run holds

// The lines of an input text: CR or CR LF ends a line, an LF anywhere else
// is an ordinary character, Ctrl-Z ends the text wherever it stands, and a
// line keeps its first 255 characters. A last line without a line end
// counts.
std::vector<std::string> cutInputLines(std::string_view text);

// What a read of the text drops or misreads, in the order a run tells it:
// an LF that does not end a line behind its CR, a line over 255
// characters, anything but Ctrl-Z codes behind the Ctrl-Z that ends it.
enum class Loss { None, LineFeed, LongLine, TextAfterMark };
Loss lossOf(std::string_view text);

// The line without its trailing spaces, TABs, LFs, VTs and FFs.
std::string trimTrailingBlanks(std::string line);

// The lines of a text in which every line ends in CR LF (no CR stands
// anywhere else); false when the text is not of that form.
bool cutOutputLines(std::string_view text, std::vector<std::string>& lines);

struct KeyOrder {
    int firstColumn;  // 0 counts as 1
    int columnCount;
    int direction;  // +1 or -1
    bool ignoreCase;
    bool lexical;
};

// At most columnCount characters from firstColumn on; empty where the line
// is shorter.
std::string keyOf(const std::string& line, const KeyOrder& order);
// The sign of the order of two keys (exact, case-insensitive or lexical),
// without the direction.
int compareKeyTexts(const std::string& a, const std::string& b, const KeyOrder& order);

// Whether Output holds exactly the items of Input, each once, in an order
// where every neighbour pair is in order under Compare (its result times the
// direction is never positive) and items that compare equal keep their
// input order. Why tells what is wrong.
template <typename Item, typename Compare>
bool isStableSortOf(const std::vector<Item>& input, const std::vector<Item>& output,
                    Compare compare, std::string& why) {
    if (input.size() != output.size()) {
        why = "output holds " + std::to_string(output.size()) + " items, input " +
              std::to_string(input.size());
        return false;
    }
    // Equal items have equal keys, so they must come out in input order; the
    // k-th copy in the output is the k-th copy in the input.
    std::map<Item, std::deque<std::size_t>> places;
    for (std::size_t i = 0; i < input.size(); ++i) places[input[i]].push_back(i);
    std::vector<std::size_t> from(output.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        auto found = places.find(output[i]);
        if (found == places.end() || found->second.empty()) {
            why = "output item " + std::to_string(i + 1) + " is not an input item, or one too many";
            return false;
        }
        from[i] = found->second.front();
        found->second.pop_front();
    }
    for (std::size_t i = 1; i < output.size(); ++i) {
        int c = compare(output[i - 1], output[i]);
        if (c > 0) {
            why = "output items " + std::to_string(i) + " and " + std::to_string(i + 1) +
                  " are out of order";
            return false;
        }
        if (c == 0 && from[i - 1] > from[i]) {
            why = "output items " + std::to_string(i) + " and " + std::to_string(i + 1) +
                  " compare equal but left their input order";
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
