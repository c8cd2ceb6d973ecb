// What the POSIX host adds to the host contract for its tests: how it
// rebuilds the command line from the arguments the system hands over one
// by one.
#pragma once

#include "host.h"

namespace textlib::host {

// The arguments argv[1..] joined by one space each, empty ones skipped, one
// that holds a separator or begins with a quote enclosed in a quote it does
// not hold (written as it stands when it holds both); whatever its length.
// Rebuilt is set, and Arguments lists those that are not empty, for the
// caller to check the tokenizer against.
CommandText joinArguments(int argc, const char* const* argv);

}  // namespace textlib::host
