// Deterministic inputs for the benchmarks: the largest inputs the sorters
// accept, as lists of lines (without line ends) and of paragraphs. Every
// list comes from a fixed seed, so two runs on any machine give the same
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Lines = std::vector<std::string>;
using Paragraphs = std::vector<Lines>;

constexpr int ItemCount = 5000;  // the most lines or paragraphs a run holds

// 5000 random printable lines of 0 to 200 characters.
Lines randomLines();
// The same lines in byte order, and in reversed byte order.
Lines sortedLines();
Lines reversedLines();
// 5000 lines whose first ten columns are one of twenty prefixes, so that a
// key of those columns has many equal values.
Lines equalKeyLines();
// 5000 lines of punctuation, digits and letters built on a few words in
// random case, so that case folding and the character classes decide.
Lines lexicalLines();
// 5000 paragraphs of one to six random lines of 1 to 50 characters.
Paragraphs randomParagraphs();
// One paragraph of 17000 random lines of 1 to 60 characters.
Paragraphs singleParagraph();
// 5000 copies of one random line of 40 characters: every key ties.
Lines identicalLines();
// 5000 lines "same key NNNNNN" with random numbers: every key shares its
// first nine bytes.
Lines sharedPrefixLines();
// 5000 paragraphs of one to four random lines of 1 to 50 characters.
Paragraphs shortParagraphs();
// The sorted lines rising over every other line, then falling over the
// rest: an organ pipe.
Lines organPipeLines();
// 5000 lines of x repeated 0 to 120 times, then 1 to 4 random printable
// characters: runs of ties that share ever longer first bytes.
Lines staircaseLines();
// 5000 lines of words indented by 0 to 32 spaces, as in program text or
// nested lists, the indent moving by a few steps from line to line.
Lines indentedLines();
// 5000 made-up dictionary words in a dictionary's order: case and a
// trailing 's ignored, so the byte order differs here and there.
Lines dictionaryWords();
// 5000 paragraphs that share their first line, then one to three random
// lines of 1 to 50 characters.
Paragraphs sharedFirstLineParagraphs();

// Writes lines to a file, each followed by LineEnd. False, with the reason
// on standard error, when the file cannot be written.
bool writeFile(const std::string& path, const Lines& lines, const char* lineEnd);
// The paragraphs as lines, with one empty line between two paragraphs.
Lines joined(const Paragraphs& paragraphs);

// Bytes the line sorter's arena gives to these lines: 1 + length each.
std::uint32_t lineArenaBytes(const Lines& lines);
// Bytes the paragraph sorter's arena gives: 4 + 1 + length per line.
std::uint32_t paragraphArenaBytes(const Paragraphs& paragraphs);

}  // namespace bench
