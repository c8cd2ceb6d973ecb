#include "string_ops.h"

namespace textlib {

std::int16_t compareIgnoreCaseN(TextView a, TextView b, std::uint8_t n) {
    std::uint8_t la = a.length < n ? a.length : n;
    std::uint8_t lb = b.length < n ? b.length : n;
    std::uint8_t common = la < lb ? la : lb;
    for (unsigned i = 0; i < common; ++i) {
        std::uint8_t fa = upperChar(a.chars[i]);
        std::uint8_t fb = upperChar(b.chars[i]);
        if (fa != fb) return static_cast<std::int16_t>(fa - fb);
    }
    return static_cast<std::int16_t>(la - lb);
}

std::int16_t compareIgnoreCase(TextView a, TextView b) { return compareIgnoreCaseN(a, b, 255); }

}  // namespace textlib
