// The line sorter's option parser on arbitrary option arguments. It must
// only ever accept or refuse; an accepted argument is made of well-formed
// groups of the line sorter's characters, leaves a key whose fields hold
// their values, switches on exactly the letters it names, and means the same
// when each of its groups is given as an argument of its own.
#include <cstdint>
#include <string>

#include "frame.h"
#include "line_key.h"
#include "line_options.h"
#include "option_model.h"
#include "property_check.h"

namespace {

using mirodane::Key;
using textlib::RunStatus;

struct Parsed {
    mirodane::KeySpec key;
    bool helpRouting;
};

bool sameParse(const Parsed& a, const Parsed& b) {
    return a.key.firstColumn == b.key.firstColumn && a.key.columnCount == b.key.columnCount &&
           a.key.direction == b.key.direction && a.key.ignoreCase == b.key.ignoreCase &&
           a.key.lexical == b.key.lexical && a.helpRouting == b.helpRouting;
}

void startRun() {
    RunStatus = textlib::StatusOk;
    textlib::HelpRouting = false;
    mirodane::setKeyDefaults();
}

void checkAccepted(const std::string& argument) {
    if (!fuzz::isCleanFlag(Key.ignoreCase) || !fuzz::isCleanFlag(Key.lexical) ||
        !fuzz::isCleanFlag(textlib::HelpRouting)) {
        fuzz::propertyFailed("a flag holds a value other than true or false");
    }
    if (Key.direction != 1 && Key.direction != -1) fuzz::propertyFailed("direction " + std::to_string(Key.direction));
    if (!fuzz::hasWellFormedGroups(argument) || !fuzz::holdsOnly(argument, "/KDILH0123456789,+")) {
        fuzz::propertyFailed("accepted a malformed argument");
    }
    if ((Key.direction == -1) != fuzz::holds(argument, 'D') || Key.ignoreCase != fuzz::holds(argument, 'I') ||
        Key.lexical != fuzz::holds(argument, 'L') || textlib::HelpRouting != fuzz::holds(argument, 'H')) {
        fuzz::propertyFailed("the letters set do not match the letters given");
    }
    if (!fuzz::holds(argument, 'K') && (Key.firstColumn != 1 || Key.columnCount != 255)) {
        fuzz::propertyFailed("the columns changed without a K");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    textlib::BoundedString working = fuzz::optionArgument(data, size);
    const std::string argument = fuzz::textOf(working);

    startRun();
    mirodane::parseOptionGroup(working);
    if (RunStatus != textlib::StatusOk && RunStatus != textlib::StatusUsage) {
        fuzz::propertyFailed("run status " + std::to_string(RunStatus));
    }
    if (RunStatus != textlib::StatusOk) return 0;
    checkAccepted(argument);
    const Parsed whole{Key, textlib::HelpRouting};

    startRun();
    for (const std::string& group : fuzz::groupArguments(argument)) {
        textlib::BoundedString part = fuzz::boundedOf(group);
        mirodane::parseOptionGroup(part);
    }
    if (RunStatus != textlib::StatusOk || !sameParse(whole, {Key, textlib::HelpRouting})) {
        fuzz::propertyFailed("the groups given one by one mean something else");
    }
    return 0;
}
