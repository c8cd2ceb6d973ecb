// The run state around the option readers of either sorter: the state a run
// has before its arguments are read, and the arguments read by the frame's
// own argument loop from a command tail.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bounded_string.h"
#include "command_line.h"
#include "frame.h"

namespace unit {

// The state a run has before its arguments are read; SetKeyDefaults puts
// the sorter's own key to its defaults.
inline void resetRun(void (*setKeyDefaults)()) {
    textlib::RunStatus = textlib::StatusOk;
    textlib::HelpRouting = false;
    setKeyDefaults();
}

// The arguments as a command tail: joined by one space, an argument that
// holds a space enclosed in double quotes.
inline textlib::CommandTail commandTail(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
    }
    textlib::CommandTail tail;
    tail.length = static_cast<std::uint8_t>(
        text.size() < textlib::MaxArgumentLength ? text.size() : textlib::MaxArgumentLength);
    std::memcpy(tail.chars, text.data(), tail.length);
    return tail;
}

// The arguments through the tokenizer and the frame's argument loop, help
// rule included, with Program's option reader.
inline void parseArguments(const textlib::ProgramHooks& program,
                           const std::vector<std::string>& arguments) {
    textlib::parseCommandTail(commandTail(arguments));
    textlib::installProgram(program);
    textlib::parseArguments();
}

inline std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) text.append("[").append(a).append("] ");
    return text;
}

// The expected outcome of a case that makes a usage run.
inline constexpr std::nullopt_t Usage = std::nullopt;

}  // namespace unit
