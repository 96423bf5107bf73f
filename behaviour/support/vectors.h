// The independent expectations of tools/generate/vectors.py, as tables, and the
// bit-pattern view of doubles the tests compare them in.
#pragma once

#include <cstdint>
#include <cstring>

namespace d5813_test {

inline uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline double from_bits(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// d_distiorap(slot with ior, t, unit); unit 5 rows are d_disior's base distance.
struct DistanceVector {
    int32_t ior;
    int32_t t;
    int32_t unit;
    uint64_t bits;
};
inline constexpr DistanceVector kDistanceVectors[] = {
#include "vectors/distance.inc"
};

// dg_cdCalcGraphScale over graph_max and graph_min.
struct ScaleVector {
    uint64_t max, min, step, lower;
};
inline constexpr ScaleVector kScaleVectors[] = {
#include "vectors/graph_scale.inc"
};

// Axis conversions.
struct WavelengthVector {
    int32_t kind;  // 0: wavelength -> position, 1: position -> wavelength
    uint64_t wavelength;
    int32_t position;
};
inline constexpr WavelengthVector kWavelengthVectors[] = {
#include "vectors/wavelength.inc"
};

// dg_saGetSpectralAtt of one slot.
struct SpectralVector {
    int32_t ior;
    int32_t span;
    int32_t loss;
    uint64_t bits;
};
inline constexpr SpectralVector kSpectralVectors[] = {
#include "vectors/spectral_att.inc"
};

}  // namespace d5813_test
