#include "paragraph_program.h"

#include "paragraph_options.h"
#include "paragraph_order.h"
#include "paragraph_store.h"

namespace karvelin {

const textlib::ProgramHooks Program = {
    "KARVELIN: ",    "Too many paragraphs", setKeyDefaults,  parseOptionGroup,
    showHelp,        readParagraphs,        orderParagraphs, writeParagraphs,
};

}  // namespace karvelin
