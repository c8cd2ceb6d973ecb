// KARVELIN's pieces of the shared run: its name, messages and steps.
#pragma once

#include "frame.h"

namespace karvelin {

extern const textlib::ProgramHooks Program;

}  // namespace karvelin
