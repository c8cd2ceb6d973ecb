// MIRODANE's pieces of the shared run: its name, messages and steps.
#pragma once

#include "frame.h"

namespace mirodane {

extern const textlib::ProgramHooks Program;

}  // namespace mirodane
