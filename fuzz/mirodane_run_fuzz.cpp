// Whole runs of the line sorter on arbitrary input under arbitrary options.
// A run that is not refused for its options must end as the input asks
// ("Too many lines" beyond 5000 lines, "Out of memory" when the lines do not
// fit the arena, else success), and a successful one must write exactly the
// input lines, each once and each ended by CR LF, stably sorted by the key.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "item_arena.h"
#include "line_options.h"
#include "line_order.h"
#include "line_program.h"
#include "line_store.h"
#include "run_harness.h"
#include "sort_key.h"
#include "string_ops.h"
#include "text_model.h"

namespace {

// A stored line takes its length byte and its characters.
std::int16_t expectedStatus(const std::vector<std::string>& lines) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < lines.size() && i < fuzz::MaxItems; ++i) {
        used += 1 + lines[i].size();
        if (used > textlib::ArenaSize) return textlib::StatusOutOfMemory;
    }
    return lines.size() > fuzz::MaxItems ? textlib::StatusTooMany : textlib::StatusOk;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareRuns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::RunRequest request = fuzz::splitRunInput(data, size);
    const fuzz::RunOutcome run = fuzz::runInProcess(mirodane::Program, request);
    fuzz::checkReportRouting(run);
    if (run.status == textlib::StatusUsage) return 0;

    const std::vector<std::string> input = fuzz::cutInputLines(request.text);
    std::int16_t expected = expectedStatus(input);
    if (expected == textlib::StatusOk) expected = fuzz::noticeOf(fuzz::lossOf(request.text));
    if (run.status != expected) {
        fuzz::propertyFailed("run status " + std::to_string(run.status) + ", expected " +
                             std::to_string(expected));
    }
    if (run.status != textlib::StatusOk && !fuzz::isNotice(run.status)) return 0;

    std::vector<std::string> output;
    if (!fuzz::cutOutputLines(run.output, output))
        fuzz::propertyFailed("an output line does not end in CR LF");
    const mirodane::KeySpec& key = mirodane::Key;
    const fuzz::KeyOrder order{.firstColumn = key.firstColumn,
                               .columnCount = key.columnCount,
                               .direction = key.direction,
                               .ignoreCase = key.ignoreCase,
                               .lexical = key.lexical};
    auto compare = [&order](const std::string& a, const std::string& b) {
        return fuzz::compareKeyTexts(fuzz::keyOf(a, order), fuzz::keyOf(b, order), order) *
               order.direction;
    };
    std::string why;
    if (!fuzz::isStableSortOf(input, output, compare, why)) fuzz::propertyFailed(why);

    // The same order as a plain stable sort by the library's comparisons.
    const textlib::KeyComparison byLibrary = key.lexical      ? textlib::compareLexical
                                             : key.ignoreCase ? textlib::compareIgnoreCase
                                                              : textlib::compareExact;
    auto keyView = [&](const std::string& line) {
        return textlib::keyColumns(
            textlib::TextView(reinterpret_cast<const std::uint8_t*>(line.data()),
                              static_cast<std::uint8_t>(line.size())),
            key);
    };
    std::vector<std::string> sorted = input;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
        return byLibrary(keyView(a), keyView(b)) * key.direction < 0;
    });
    if (sorted != output)
        fuzz::propertyFailed("the output differs from a stable sort by the comparisons");
    return 0;
}
