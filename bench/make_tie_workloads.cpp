// Writes the inputs of the tie and short-paragraph rows into a directory,
// beside those of make_workloads:
//   make_tie_workloads DIR
// lines_identical, lines_prefix, lines_organ, lines_staircase,
// lines_indented, lines_words, paras_short with its first 100, 500, 1000 and
// 2500 paragraphs as paras_short_100 and so on, for the growth table, and
// paras_shared with its first 1000 and 2500 as paras_shared_1000 and
// paras_shared_2500. Lines end in CR LF.
#include <cstdio>
#include <string>

#include "workloads.h"

namespace {

bool writeParagraphs(const std::string& path, const bench::Paragraphs& paragraphs,
                     std::size_t count) {
    bench::Paragraphs first(paragraphs.begin(), paragraphs.begin() + static_cast<long>(count));
    return bench::writeFile(path, bench::joined(first), "\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_tie_workloads DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    bench::Paragraphs paragraphs = bench::shortParagraphs();
    bool ok = bench::writeFile(dir + "lines_identical.txt", bench::identicalLines(), "\r\n") &&
              bench::writeFile(dir + "lines_prefix.txt", bench::sharedPrefixLines(), "\r\n") &&
              bench::writeFile(dir + "lines_organ.txt", bench::organPipeLines(), "\r\n") &&
              bench::writeFile(dir + "lines_staircase.txt", bench::staircaseLines(), "\r\n") &&
              bench::writeFile(dir + "lines_indented.txt", bench::indentedLines(), "\r\n") &&
              bench::writeFile(dir + "lines_words.txt", bench::dictionaryWords(), "\r\n") &&
              writeParagraphs(dir + "paras_short.txt", paragraphs, paragraphs.size());
    for (std::size_t count : {100, 500, 1000, 2500}) {
        ok = ok && writeParagraphs(dir + "paras_short_" + std::to_string(count) + ".txt",
                                   paragraphs, count);
    }
    const bench::Paragraphs shared = bench::sharedFirstLineParagraphs();
    for (std::size_t count : {1000, 2500, 5000}) {
        const std::string name =
            count == shared.size() ? "paras_shared" : "paras_shared_" + std::to_string(count);
        ok = ok && writeParagraphs(dir + name + ".txt", shared, count);
    }
    return ok ? 0 : 1;
}
