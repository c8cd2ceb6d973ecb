// In-process micro benchmarks of the inner loops: the three comparisons, the
// key columns, and both sorts over tables filled through the item arena the
// way the readers fill them.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bounded_string.h"
#include "item_arena.h"
#include "line_order.h"
#include "line_store.h"
#include "paragraph_order.h"
#include "paragraph_store.h"
#include "sort_key.h"
#include "string_ops.h"
#include "workloads.h"

namespace {

using textlib::TextView;

// The length is narrowed to eight bits, so a string passed here must have at most 255 characters:
// 256 would give a length of 0. The longest lines in the workloads used here have 200.
TextView viewOf(const std::string& s) {
    return TextView(reinterpret_cast<const std::uint8_t*>(s.data()),
                    static_cast<std::uint8_t>(s.size()));
}

// ---- Comparisons -----------------------------------------------------------

// Pairs of keys as the sort meets them: random pairs differ early, neighbours
// in sorted order share a long start.
std::vector<std::pair<TextView, TextView>> keyPairs(const bench::Lines& lines, bool neighbours) {
    std::vector<std::pair<TextView, TextView>> pairs;
    // The last line has no neighbour, so n lines give n - 1 pairs. Writing the bound as i + 1 also
    // keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        std::size_t j = neighbours ? i + 1 : (i * 2654435761u) % lines.size();
        pairs.emplace_back(viewOf(lines[i]), viewOf(lines[j]));
    }
    return pairs;
}

// The first call builds all four lists, whichever one is asked for, so callers fetch their lines
// before the timed loop. The lists are static, so the references stay valid until the program
// ends. Any number but 0, 1 and 2 gives the equal-key lines.
const bench::Lines& workloadLines(int which) {
    static const bench::Lines random = bench::randomLines();
    static const bench::Lines sorted = bench::sortedLines();
    static const bench::Lines lexical = bench::lexicalLines();
    static const bench::Lines equal = bench::equalKeyLines();
    switch (which) {
        case 0: return random;
        case 1: return sorted;
        case 2: return lexical;
        default: return equal;
    }
}

// The comparison is a template argument, not a function pointer passed at run time, so the
// compiler knows the callee and no indirect call has to be timed.
template <std::int16_t (*Compare)(TextView, TextView)>
void compareBench(benchmark::State& state) {
    auto pairs = keyPairs(workloadLines(static_cast<int>(state.range(0))), state.range(1) != 0);
    for (auto _ : state) {
        int sum = 0;
        for (const auto& [a, b] : pairs) sum += Compare(a, b);
        // Without a use of the sum the compiler could drop comparisons whose result nobody reads.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}

// range(0): 0 random lines, 1 sorted lines, 2 lexical lines; range(1): 1 for neighbours
void compareArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"lines", "neighbours"});
    // Only the sorted lines run with neighbours, which gives the argument pairs (0, 0), (1, 1) and
    // (2, 0).
    for (int lines : {0, 1, 2}) b->Args({lines, lines == 1 ? 1 : 0});
}

BENCHMARK(compareBench<textlib::compareExact>)->Name("compareExact")->Apply(compareArgs);
BENCHMARK(compareBench<textlib::compareLexical>)->Name("compareLexical")->Apply(compareArgs);
BENCHMARK(compareBench<textlib::compareIgnoreCase>)->Name("compareIgnoreCase")->Apply(compareArgs);

// ---- Key columns -----------------------------------------------------------

void keyColumnsBench(benchmark::State& state) {
    const bench::Lines& lines = workloadLines(0);
    std::vector<TextView> views;
    for (const std::string& s : lines) views.push_back(viewOf(s));
    textlib::ColumnKey key = textlib::DefaultColumnKey;
    // Both arguments must fit in eight bits. The fields not set here keep the values of
    // DefaultColumnKey.
    key.firstColumn = static_cast<std::uint8_t>(state.range(0));
    key.columnCount = static_cast<std::uint8_t>(state.range(1));
    for (auto _ : state) {
        unsigned sum = 0;
        for (TextView v : views) sum += textlib::keyColumns(v, key).length;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(views.size()));
}
// The three keys are the whole line, a stretch near its start, and columns from 190 on, which few
// lines of 0 to 200 characters reach.
BENCHMARK(keyColumnsBench)
    ->Name("keyColumns")
    ->ArgNames({"first", "count"})
    ->Args({1, 255})
    ->Args({5, 16})
    ->Args({190, 20});

// ---- Sorts -------------------------------------------------------------------

// The options of a run, as the option parsers would set the key.
struct OptionSet {
    // The name only goes into the benchmark's label; the sort is steered by the other fields.
    const char* name;
    std::uint8_t firstColumn;
    std::uint8_t columnCount;
    std::int16_t direction;
    bool ignoreCase = false;
    bool lexical = false;
};

// registerSorts also takes entries 0 and 1 by index for the paragraph sorts, so the default and
// the descending set must stay first.
const OptionSet LineOptionSets[] = {
    {.name = "default", .firstColumn = 1, .columnCount = 255, .direction = +1},
    {.name = "D", .firstColumn = 1, .columnCount = 255, .direction = -1},
    {.name = "I", .firstColumn = 1, .columnCount = 255, .direction = +1, .ignoreCase = true},
    {.name = "L", .firstColumn = 1, .columnCount = 255, .direction = +1, .lexical = true},
    {.name = "K1,10", .firstColumn = 1, .columnCount = 10, .direction = +1},
};

// Sets these five fields and no others, so the callers run setKeyDefaults first: the key is a
// global that the benchmark before may have left changed. The line range of a paragraph key is set
// by the caller afterwards.
void applyOptions(textlib::ColumnKey& key, const OptionSet& o) {
    key.firstColumn = o.firstColumn;
    key.columnCount = o.columnCount;
    key.direction = o.direction;
    key.ignoreCase = o.ignoreCase;
    key.lexical = o.lexical;
}

// Stores the lines through the line store, as readLines does; the table in
// input order.
void fillLineTable(const bench::Lines& lines) {
    // The arena is taken and opened before the first store. The benchmark that called for the fill
    // gives it back with releaseArena at its end, and since the library may call a benchmark
    // function several times while it settles the iteration count, every call must pair the two.
    textlib::takeArena();
    textlib::openArena();
    mirodane::LineTable.count = 0;
    for (const std::string& s : lines)
        mirodane::LineTable.entries[mirodane::LineTable.count++] = mirodane::storeLine(viewOf(s));
}

void orderLinesBench(benchmark::State& state, const bench::Lines& lines, OptionSet options) {
    fillLineTable(lines);
    // The sort reorders the table in place. This copy of the entries restores the input order
    // before each iteration, with the clock stopped; otherwise every iteration after the first
    // would sort lines already in order.
    std::vector<std::uint32_t> input(mirodane::LineTable.entries,
                                     mirodane::LineTable.entries + mirodane::LineTable.count);
    mirodane::setKeyDefaults();
    applyOptions(mirodane::Key, options);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), mirodane::LineTable.entries);
        state.ResumeTiming();
        mirodane::orderLines();
    }
    state.SetItemsProcessed(state.iterations() * mirodane::LineTable.count);
    textlib::releaseArena();
}

// Stores the paragraphs through the paragraph store, as readParagraphs
// does: the lines of each chained in input order.
void fillParagraphTable(const bench::Paragraphs& paragraphs) {
    textlib::takeArena();
    textlib::openArena();
    karvelin::startParagraphs();
    for (const bench::Lines& p : paragraphs) {
        karvelin::ParagraphLine last = karvelin::NoLine;
        for (const std::string& s : p) {
            karvelin::ParagraphLine line = karvelin::storeLine(viewOf(s));
            // Only a paragraph's first line enters the table; each later one is linked behind the
            // line before it. For lines A, B, C the table gets A, then B is linked behind A and C
            // behind B. A paragraph without lines would add no entry.
            if (last == karvelin::NoLine)
                karvelin::ParagraphTable.entries[karvelin::ParagraphTable.count++] = line;
            else karvelin::linkBehind(last);
            last = line;
        }
    }
}

void orderParagraphsBench(benchmark::State& state, OptionSet options, std::int16_t firstLine,
                          std::int16_t lineCount) {
    static const bench::Paragraphs paragraphs = bench::randomParagraphs();
    fillParagraphTable(paragraphs);
    const auto& table = karvelin::ParagraphTable;
    std::vector<karvelin::ParagraphLine> input(table.entries, table.entries + table.count);
    // The order matters: defaults first, then the column options, then the line range, so that
    // nothing set for this run is overwritten.
    karvelin::setKeyDefaults();
    applyOptions(karvelin::Key, options);
    karvelin::Key.firstLine = firstLine;
    karvelin::Key.lineCount = lineCount;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(input.begin(), input.end(), karvelin::ParagraphTable.entries);
        state.ResumeTiming();
        karvelin::orderParagraphs();
    }
    state.SetItemsProcessed(state.iterations() * table.count);
    textlib::releaseArena();
}

void registerSorts() {
    // The registered line benchmarks hold references to these lists and run only after this
    // function has returned, so the lists must be static.
    static const std::pair<const char*, bench::Lines> lineWorkloads[] = {
        {"random", bench::randomLines()},     {"sorted", bench::sortedLines()},
        {"reversed", bench::reversedLines()}, {"equal", bench::equalKeyLines()},
        {"lexical", bench::lexicalLines()},
    };
    for (const auto& [name, lines] : lineWorkloads) {
        for (const OptionSet& o : LineOptionSets) {
            std::string label = std::string("orderLines/") + name + "/" + o.name;
            benchmark::RegisterBenchmark(label.c_str(), orderLinesBench, std::cref(lines), o)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    const OptionSet paragraphDefault = LineOptionSets[0];
    benchmark::RegisterBenchmark("orderParagraphs/random/default", orderParagraphsBench,
                                 paragraphDefault, 1, 1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("orderParagraphs/random/D", orderParagraphsBench,
                                 LineOptionSets[1], 1, 1)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        "orderParagraphs/random/K2,3;1,10 I", orderParagraphsBench,
        OptionSet{
            .name = "", .firstColumn = 1, .columnCount = 10, .direction = +1, .ignoreCase = true},
        2, 2)
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
    // The BENCHMARK macros register theirs before main starts; the sorts are added here and must
    // be in place before the run below.
    registerSorts();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left over is a mistake on
    // the command line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
