// The line sorter's store: every line of the input, in a table of at most
// 5000 entries, each the offset of a record in the item arena. A record is
// the line's length byte and its characters; only this store knows that.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "item_table.h"

namespace mirodane {

// What storeLine gives when the arena has no room.
constexpr std::uint32_t NoLine = 0xFFFFFFFF;

extern textlib::ItemTable LineTable;

// A new record of 1 + length bytes holding Text; NoLine when it does not fit.
std::uint32_t storeLine(textlib::TextView text);
// The text of a stored line, in place.
textlib::TextView storedLine(std::uint32_t line);

// Reads every line of the input into the table. Sets the run status to
// "Read error", "Too many lines" (a 5001st line exists) or "Out of memory".
void readLines();
// Writes the lines in table order, each ended by CR LF.
void writeLines();

}  // namespace mirodane
