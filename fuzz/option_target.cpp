/*
 * Parses one fuzzed argument twice, once whole and once group by group, and demands the same key
 * and help flag from both. The parser writes to global state, so that state is reset before each
 * parse and the first result is copied out before the second begins. A refused argument ends the
 * check early, since only accepted ones promise anything.
 */
#include "option_target.h"

#include "frame.h"
#include "option_model.h"
#include "property_check.h"

namespace fuzz {

namespace {

using textlib::RunStatus;

struct Parsed {
    std::vector<int> key;
    bool helpRouting;
};

void startRun(const OptionProgram& program) {
    RunStatus = textlib::StatusOk;
    textlib::HelpRouting = false;
    program.setKeyDefaults();
}

void checkAccepted(const OptionProgram& program, const std::string& argument) {
    const textlib::ColumnKey& key = program.key;
    // The flags are checked as raw bytes first, because the comparisons below read them as bool
    // and need a valid value.
    if (!isCleanFlag(key.ignoreCase) || !isCleanFlag(key.lexical) ||
        !isCleanFlag(textlib::HelpRouting)) {
        propertyFailed("a flag holds a value other than true or false");
    }
    if (key.direction != 1 && key.direction != -1)
        propertyFailed("direction " + std::to_string(key.direction));
    if (!hasWellFormedGroups(argument) || !holdsOnly(argument, program.allowed)) {
        propertyFailed("accepted a malformed argument");
    }
    // Each letter must match in both directions: "/D" has to give direction -1, and without a D it
    // has to stay 1.
    if ((key.direction == -1) != holds(argument, 'D') || key.ignoreCase != holds(argument, 'I') ||
        key.lexical != holds(argument, 'L') || textlib::HelpRouting != holds(argument, 'H')) {
        propertyFailed("the letters set do not match the letters given");
    }
    program.checkOwnFields(argument);
}

}  // namespace

int fuzzOptionArgument(const OptionProgram& program, const std::uint8_t* data, std::size_t size) {
    textlib::BoundedString working = optionArgument(data, size);
    // Copied before parsing, since the parser takes the string by non-const reference and may
    // change it.
    const std::string argument = textOf(working);

    startRun(program);
    textlib::setRunStatus(program.parseOptionGroup(working));
    if (RunStatus != textlib::StatusOk && RunStatus != textlib::StatusUsage) {
        propertyFailed("run status " + std::to_string(RunStatus));
    }
    if (RunStatus != textlib::StatusOk) return 0;
    checkAccepted(program, argument);
    const Parsed whole{program.keyFields(), textlib::HelpRouting};

    startRun(program);
    for (const std::string& group : groupArguments(argument)) {
        textlib::BoundedString part = boundedOf(group);
        textlib::setRunStatus(program.parseOptionGroup(part));
    }
    if (RunStatus != textlib::StatusOk || program.keyFields() != whole.key ||
        textlib::HelpRouting != whole.helpRouting) {
        propertyFailed("the groups given one by one mean something else");
    }
    return 0;
}

}  // namespace fuzz
