// The paragraph sorter's option parser on arbitrary option arguments. It
// must only ever accept or refuse; an accepted argument is made of
// well-formed groups of the paragraph sorter's characters, leaves a key whose
// fields hold their values, switches on exactly the letters it names, and
// means the same when each of its groups is given as an argument of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "option_model.h"
#include "option_target.h"
#include "paragraph_options.h"
#include "paragraph_order.h"
#include "property_check.h"

namespace {

using karvelin::Key;

std::vector<int> keyFields() {
    return {Key.firstLine, Key.lineCount,  Key.firstColumn, Key.columnCount,
            Key.direction, Key.ignoreCase, Key.lexical};
}

void checkOwnFields(const std::string& argument) {
    if (!fuzz::holds(argument, 'K') && (Key.firstLine != 1 || Key.lineCount != 1 ||
                                        Key.firstColumn != 1 || Key.columnCount != 255)) {
        fuzz::propertyFailed("the key lines or columns changed without a K");
    }
    if (!fuzz::holds(argument, ';') && (Key.firstColumn != 1 || Key.columnCount != 255)) {
        fuzz::propertyFailed("the columns changed without a column range");
    }
}

const fuzz::OptionProgram Options = {
    .setKeyDefaults = karvelin::setKeyDefaults,
    .parseOptionGroup = karvelin::parseOptionGroup,
    .key = Key,
    .allowed = "/KDILH0123456789,+;",
    .keyFields = keyFields,
    .checkOwnFields = checkOwnFields,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::fuzzOptionArgument(Options, data, size);
}
