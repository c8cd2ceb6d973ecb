/*
 * Fills the hook table for the shared run; its reader, sorter and writer steps all work on the one
 * global ParagraphTable, in that order.
 */
#include "paragraph_program.h"

#include "paragraph_options.h"
#include "paragraph_order.h"
#include "paragraph_store.h"

namespace karvelin {

const textlib::ProgramHooks Program = {
    .messagePrefix = "KARVELIN: ",
    .tooManyMessage = "Too many paragraphs",
    .setKeyDefaults = setKeyDefaults,
    .parseOptionGroup = parseOptionGroup,
    .showHelp = showHelp,
    .reader = readParagraphs,
    .sorter = orderParagraphs,
    .writer = writeParagraphs,
};

}  // namespace karvelin
