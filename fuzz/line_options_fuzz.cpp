// The line sorter's option parser on arbitrary option arguments. It must
// only ever accept or refuse; an accepted argument is made of well-formed
// groups of the line sorter's characters, leaves a key whose fields hold
// their values, switches on exactly the letters it names, and means the same
// when each of its groups is given as an argument of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "line_options.h"
#include "line_order.h"
#include "option_model.h"
#include "option_target.h"
#include "property_check.h"

namespace {

using mirodane::Key;

std::vector<int> keyFields() {
    return {Key.firstColumn, Key.columnCount, Key.direction, Key.ignoreCase, Key.lexical};
}

void checkOwnFields(const std::string& argument) {
    if (!fuzz::holds(argument, 'K') && (Key.firstColumn != 1 || Key.columnCount != 255)) {
        fuzz::propertyFailed("the columns changed without a K");
    }
}

const fuzz::OptionProgram Options = {
    .setKeyDefaults = mirodane::setKeyDefaults,
    .parseOptionGroup = mirodane::parseOptionGroup,
    .key = Key,
    .allowed = "/KDILH0123456789,+",
    .keyFields = keyFields,
    .checkOwnFields = checkOwnFields,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::fuzzOptionArgument(Options, data, size);
}
