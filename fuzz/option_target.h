// The run of one option fuzz target, shared by both programs: the parser
// must only accept or refuse; an accepted argument is made of well-formed
// groups of the program's characters, switches on exactly the letters it
// names, leaves the key's fields in their ranges, and means the same when
// each of its groups is given as an argument of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_string.h"
#include "sort_key.h"

namespace fuzz {

// What the shared run needs to know of one program's options.
struct OptionProgram {
    void (*setKeyDefaults)();
    std::int16_t (*parseOptionGroup)(textlib::BoundedString& argument);  // the status
    const textlib::ColumnKey& key;    // the program's key, as far as both share it
    std::string_view allowed;         // every character an accepted argument may hold
    std::vector<int> (*keyFields)();  // the whole key, to compare two parses
    void (*checkOwnFields)(const std::string& argument);  // the program's own rules
};

int fuzzOptionArgument(const OptionProgram& program, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
