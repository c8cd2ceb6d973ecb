// How a fuzz target reports a broken property.
#pragma once

#include <string>

namespace fuzz {

// Writes the failure where the sanitizers write their reports (standard
// error, or wherever the fuzzer moved it) and aborts, so the fuzzer keeps
// the input that showed it.
[[noreturn]] void propertyFailed(const std::string& what);

}  // namespace fuzz
