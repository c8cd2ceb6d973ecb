// MIRODANE: sorts the lines of a text file by a key of columns.
#include "frame.h"
#include "line_key.h"
#include "line_options.h"
#include "line_store.h"

int main(int argc, char** argv) {
    static const textlib::ProgramHooks hooks = {
        "MIRODANE: ",         "Too many lines",      mirodane::setKeyDefaults, mirodane::parseOptionGroup,
        mirodane::showHelp,   mirodane::readLines,   mirodane::orderLines,     mirodane::writeLines,
    };
    return textlib::runProgram(hooks, argc, argv);
}
