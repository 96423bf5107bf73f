// The integer part of log10(d), cut toward zero, decided exactly.
//
// The common path is inline (a few compares against the doubles next to a
// power of ten); only a d that is one of those doubles takes the big-integer
// comparison out of line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "wavegraph/pow10_table.h"

namespace d5813 {

// The doubles either side of each power in the table, worked out when the
// library is compiled: no double goes through integer registers at run time.
struct Around {
    double below;
    double above;
};
inline constexpr int kPowers = kPow10Max - kPow10Min + 1;
inline constexpr std::array<Around, kPowers> kAround = [] {
    std::array<Around, kPowers> a{};
    for (int i = 0; i < kPowers; ++i) {
        const uint64_t bits = std::bit_cast<uint64_t>(kPow10[i]);
        a[i] = {std::bit_cast<double>(bits - 1), std::bit_cast<double>(bits + 1)};
    }
    return a;
}();

// Sign of d - 10^k for a positive finite d, exactly, by big integers.
int compare_pow10_exact(double d, int k);

// Sign of d - 10^k for a positive finite d. The double nearest 10^k decides
// unless d is that double or one of its two neighbours.
[[gnu::always_inline]] inline int compare_pow10(double d, int k) {
    if (k < kPow10Min) return 1;   // 10^k lies below every positive double
    if (k > kPow10Max) return -1;  // and above every finite one
    const Around& around = kAround[k - kPow10Min];
    if (d > around.above) return 1;
    if (d < around.below) return -1;
    return compare_pow10_exact(d, k);
}

// floor(log2 d) of a positive finite d, from its bits.
[[gnu::always_inline]] inline int binary_exponent(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    const int field = static_cast<int>(bits >> 52);
    if (field != 0) return field - 1023;
    return 63 - std::countl_zero(bits) - 1074;  // subnormal
}

// For a positive finite d: floor(log10 d) when d >= 1, ceil(log10 d) below 1.
// The result is that of an infinitely precise logarithm, so it matches an
// extended-precision one wherever that one is right, and does not depend on
// the width of long double or the x87 precision control.
[[gnu::always_inline]] inline int decimal_exponent(double d) {
    // floor(log2 d) * log10(2), in integers, is within one of floor(log10 d);
    // the exact comparisons then settle it.
    int k = (binary_exponent(d) * 315653) >> 20;  // 315653 / 2^20 is just below log10(2)
    while (compare_pow10(d, k + 1) >= 0) ++k;
    while (compare_pow10(d, k) < 0) --k;
    // Below 1 the cut toward zero moves up; no power of ten below 1 is a
    // double, so d is never one.
    return k >= 0 ? k : k + 1;
}

}  // namespace d5813
