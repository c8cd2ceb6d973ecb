// The run state around the option readers of either sorter: the state a run
// has before its arguments are read, and the arguments handed over as the
// argument loop hands them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "frame.h"
#include "text_helpers.h"

namespace unit {

// The state a run has before its arguments are read; SetKeyDefaults puts
// the sorter's own key to its defaults.
inline void resetRun(void (*setKeyDefaults)()) {
    textlib::RunStatus = textlib::StatusOk;
    textlib::HelpRouting = false;
    setKeyDefaults();
}

// Each argument as the argument loop hands it over: upper-cased, and only
// while no earlier argument has failed.
inline void parseArguments(void (*parseOptionGroup)(textlib::BoundedString&),
                           const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (textlib::RunStatus != textlib::StatusOk) break;
        textlib::BoundedString s = bounded(argument);
        textlib::upperCase(s);
        parseOptionGroup(s);
    }
}

inline std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text.append("[").append(a).append("] ");
    return text;
}

// The expected outcome of a case that makes a usage run.
inline constexpr std::nullopt_t usage = std::nullopt;

}  // namespace unit
