// Time of flight to centimetres, shared by the distance exports and the
// spectral attenuation without a call through an exported symbol.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"
#include "memory/record_access.h"

namespace d5813 {

// Every product and quotient is rounded to a double in the order written:
// modules compare these results bit for bit.
inline double base_distance_cm(const std::byte* record, int32_t t) {
    const int32_t ior = load<int32_t>(record, offsetof(d5813_trace_record, ior));
    const double a = static_cast<double>(t) * 1.5;  // cm one way per step at index 1
    const double b = static_cast<double>(ior) * 0.000001;
    return a / b;  // ior 0: IEEE infinity, or NaN for t 0
}

}  // namespace d5813
