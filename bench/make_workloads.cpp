// Writes the benchmark inputs into a directory:
//   make_workloads DIR
// Lines end in CR LF, as the sorters expect. The paragraph inputs also get
// an LF-only twin (*.lf.txt) for peers that split paragraphs at "\n\n".
#include <cstdio>
#include <string>

#include "../textlib/item_arena.h"
#include "workloads.h"

namespace {

bool fits(const std::string& name, std::uint32_t bytes) {
    std::printf("%-20s %6u arena bytes\n", name.c_str(), bytes);
    if (bytes <= textlib::ArenaSize) return true;
    std::fprintf(stderr, "%s does not fit the item arena\n", name.c_str());
    return false;
}

bool writeLines(const std::string& dir, const std::string& name, const bench::Lines& lines) {
    return fits(name, bench::lineArenaBytes(lines)) &&
           bench::writeFile(dir + "/" + name + ".txt", lines, "\r\n");
}

bool writeParagraphs(const std::string& dir, const std::string& name,
                     const bench::Paragraphs& paragraphs) {
    bench::Lines lines = bench::joined(paragraphs);
    return fits(name, bench::paragraphArenaBytes(paragraphs)) &&
           bench::writeFile(dir + "/" + name + ".txt", lines, "\r\n") &&
           bench::writeFile(dir + "/" + name + ".lf.txt", lines, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_workloads DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = writeLines(dir, "lines_random", bench::randomLines()) &&
              writeLines(dir, "lines_sorted", bench::sortedLines()) &&
              writeLines(dir, "lines_reversed", bench::reversedLines()) &&
              writeLines(dir, "lines_equal", bench::equalKeyLines()) &&
              writeLines(dir, "lines_lexical", bench::lexicalLines()) &&
              writeParagraphs(dir, "paras_random", bench::randomParagraphs()) &&
              writeParagraphs(dir, "paras_single", bench::singleParagraph());
    return ok ? 0 : 1;
}
