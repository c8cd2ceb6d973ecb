/*
 * Puts the message into a sanitizer summary line, then aborts and never returns.
 */
#include "property_check.h"

#include <sanitizer/common_interface_defs.h>

#include <cstdlib>

namespace fuzz {

void propertyFailed(const std::string& what) {
    __sanitizer_report_error_summary(("fuzz property failed: " + what).c_str());
    std::abort();
}

}  // namespace fuzz
