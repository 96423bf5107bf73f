// Real to int32 without undefined behaviour: cut toward zero, values beyond
// the int32 range give its nearest end, NaN gives 0.
#pragma once

#include <cstdint>

namespace d5813 {

inline int32_t trunc_to_int32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace d5813
