// The line sorter's store: every line of the input, in a table of at most
// 5000 entries. A line is a record in the item arena, its length byte and
// its characters, or a line left where a view of the input holds it, which
// takes the same room of the arena; only this store knows which.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "item_table.h"

namespace mirodane {

// What storeLine gives when the arena has no room.
using textlib::NoLine;

extern textlib::ItemTable LineTable;

// A new record of 1 + length bytes holding Text; NoLine when it does not fit.
std::uint32_t storeLine(textlib::TextView text);
// A line that stays where Text is, in the view of the input that starts at
// View, for as long as the lines are used; it takes 1 + length bytes of the
// arena's room all the same. NoLine when they do not fit.
std::uint32_t placeLine(textlib::TextView text, const std::uint8_t* view);
// The text of a stored line, in place.
textlib::TextView storedLine(std::uint32_t line);

// Reads every line of the input into the table. Sets the run status to
// "Read error", "Too many lines" (a 5001st line exists) or "Out of memory".
void readLines();
// Writes the lines in table order, each ended by CR LF.
void writeLines();

}  // namespace mirodane
