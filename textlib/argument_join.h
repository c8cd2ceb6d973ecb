// How a host that hands the arguments over one by one rebuilds the command
// line the tokenizer reads: the arguments joined by one space each, empty
// ones skipped, one that holds a separator or begins with a quote enclosed
// in a quote it does not hold (written as it stands when it holds both).
#pragma once

#include "host.h"

namespace textlib {

// The joined text of argv[1..], whatever its length; TooManyArguments is set
// when more than ten of them are not empty.
host::CommandText joinArguments(int argc, const char* const* argv);

}  // namespace textlib
