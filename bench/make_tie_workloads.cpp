// Writes the inputs of the tie and short-paragraph rows into a directory,
// beside those of make_workloads:
//   make_tie_workloads DIR
// lines_identical, lines_prefix, and paras_short with its first 100, 500,
// 1000 and 2500 paragraphs as paras_short_100 and so on, for the growth
// table. Lines end in CR LF.
#include <cstdio>
#include <string>

#include "workloads.h"

namespace {

bool writeParagraphs(const std::string& path, const bench::Paragraphs& paragraphs, std::size_t count) {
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
              writeParagraphs(dir + "paras_short.txt", paragraphs, paragraphs.size());
    for (std::size_t count : {100, 500, 1000, 2500}) {
        ok = ok && writeParagraphs(dir + "paras_short_" + std::to_string(count) + ".txt", paragraphs, count);
    }
    return ok ? 0 : 1;
}
