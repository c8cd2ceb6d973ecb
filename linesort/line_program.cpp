#include "line_program.h"

#include "line_key.h"
#include "line_options.h"
#include "line_store.h"

namespace mirodane {

const textlib::ProgramHooks Program = {
    "MIRODANE: ", "Too many lines", setKeyDefaults, parseOptionGroup, showHelp, readLines, orderLines, writeLines,
};

}  // namespace mirodane
