// The paragraph sorter's store. A paragraph is a run of non-blank lines; one
// or more blank lines (nothing but spaces, TABs, LFs, VTs and FFs) separate
// paragraphs. Each paragraph is a run of its lines, stored in input order;
// the table of first lines is what the sort permutes.
#pragma once

#include <cstdint>

#include "bounded_string.h"
#include "item_table.h"

namespace karvelin {

// A stored line is known by its number: the lines are numbered as they are
// stored, a paragraph's lines one after another. Its text is either copied
// into the item arena, 5 + length bytes of it, or left where a view of
// the input holds it, which takes the same room of the arena. Only this
// store knows those layouts and how lines are known.
using ParagraphLine = std::uint32_t;
// The link of a paragraph's last line; also what storeLine gives when the
// arena has no room.
using textlib::NoLine;

// The entries are the paragraphs' first lines.
extern textlib::ItemTable ParagraphTable;

// Empties the store and the table, on an arena just opened; the lines of a
// run are numbered from there.
void startParagraphs();
// A new record of 5 + length bytes holding Text, with no successor;
// NoLine when it does not fit.
ParagraphLine storeLine(textlib::TextView text);
// A line that stays where Text is, in the view of the input that starts at
// View, for as long as the lines are used, with no successor; it takes
// 5 + length bytes of the arena's room all the same. NoLine when they
// do not fit.
ParagraphLine placeLine(textlib::TextView text, const std::uint8_t* view);
// Makes the line stored right after Last its successor.
void linkBehind(ParagraphLine last);
// The line after Line in its paragraph, or NoLine.
ParagraphLine nextLine(ParagraphLine line);
// The text of a stored line, in place.
textlib::TextView lineText(ParagraphLine line);

// Reads the whole input into paragraphs. Sets the run status to "Read
// error", "Too many paragraphs" (a 5001st paragraph begins) or "Out of
// memory".
void readParagraphs();
// Writes the paragraphs in table order, one empty line between two of them.
void writeParagraphs();

}  // namespace karvelin
