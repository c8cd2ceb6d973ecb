// The line sorter's store: every line of the input, in a table of at most
// 5000 references to records in the item arena, each record a length byte
// and the line's characters.
#pragma once

#include <cstdint>

namespace mirodane {

constexpr std::int16_t MaxLines = 5000;

// Entry i (1-based) is LineTable[i - 1].
extern const std::uint8_t* LineTable[MaxLines];
extern std::int16_t LineCount;

// Reads every line of the input into the table. Sets the run status to
// "Read error", "Too many lines" (a 5001st line exists) or "Out of memory".
void readLines();
// Sorts the table stably by the key: binary insertion, each line placed
// behind every earlier line with an equal key, in both directions.
void orderLines();
// Writes the lines in table order, each ended by CR LF.
void writeLines();

}  // namespace mirodane
