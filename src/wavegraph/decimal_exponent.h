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

// The decimal exponent settled with the big-integer comparison wherever the
// table's neighbours leave it open; out of line and rarely taken.
[[gnu::cold]] int decimal_exponent_exact(double d);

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
    // floor(log2 d) * log10(2), in integers, is floor(log10 d) or one below
    // it. Where d lies clear of the powers' neighbours the table alone says
    // which; otherwise the exact routine decides.
    const int k = (binary_exponent(d) * 315653) >> 20;  // 315653 / 2^20 is just below log10(2)
    if (k >= kPow10Min && k + 1 <= kPow10Max) {
        const Around& here = kAround[k - kPow10Min];
        const Around& next = kAround[k + 1 - kPow10Min];
        // Below 1 the cut toward zero moves up; no power of ten below 1 is a
        // double, so d is never one.
        if (d > here.above && d < next.below) return k >= 0 ? k : k + 1;
        if (d > next.above && k + 2 <= kPow10Max && d < kAround[k + 2 - kPow10Min].below) {
            return k + 1 >= 0 ? k + 1 : k + 2;
        }
    }
    return decimal_exponent_exact(d);
}

}  // namespace d5813
