/*
 * Binds the hooks of the shared run to the line sorter: readLines fills LineTable, orderLines
 * sorts it and writeLines writes it out.
 */
#include "line_program.h"

#include "line_options.h"
#include "line_order.h"
#include "line_store.h"

namespace mirodane {

const textlib::ProgramHooks Program = {
    .messagePrefix = "MIRODANE: ",
    .tooManyMessage = "Too many lines",
    .setKeyDefaults = setKeyDefaults,
    .parseOptionGroup = parseOptionGroup,
    .showHelp = showHelp,
    .reader = readLines,
    .sorter = orderLines,
    .writer = writeLines,
};

}  // namespace mirodane
