// Step and lower bound of the wavelength graphs' five divisions, from the data
// range in graph_max and graph_min.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "abi/float_env.h"
#include "memory/common_block.h"
#include "memory/record_access.h"
#include "wavegraph/decimal_exponent.h"
#include "wavegraph/pow10_table.h"

namespace d5813 {
namespace {

struct Scale {
    double step;
    double lower;
};

// Everything below is inlined into the exports: on the 32-bit target a double
// returned from a call comes back through x87.
#define D5813_INLINE [[gnu::always_inline]] inline

// |x| by clearing the sign bit in an SSE register: GCC's fabs for 32-bit x86
// may pick the x87 instruction for a value it has spilled, and its copysign
// goes through integer registers there.
D5813_INLINE double magnitude(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(x)));
#else
    return std::fabs(x);
#endif
}

// The smallest of 1, 2, 5 and 10 times 10^n not below d, where n is the
// decimal exponent cut toward zero (so below 1 the step is always 10^n).
D5813_INLINE double step_for(double d) {
    const double e = kPow10[decimal_exponent(d) - kPow10Min];
    if (d <= e) return e;
    if (d <= 2.0 * e) return 2.0 * e;
    if (d <= 5.0 * e) return 5.0 * e;
    return 10.0 * e;
}

D5813_INLINE bool usable(double d) { return d > 0.0 && std::isfinite(d); }

// A fifth of the distance between a and b. Where a - b overflows although
// both are finite, the halves still give a finite value near it.
D5813_INLINE double fifth_of_range(double a, double b) {
    const double d = magnitude(a - b) * 0.2;
    if (std::isinf(d) && std::isfinite(a) && std::isfinite(b)) {
        return magnitude(a * 0.5 - b * 0.5) * 0.4;
    }
    return d;
}

// The integer part of x / s cut toward zero, times s. The cut is taken on the
// real itself, not through int32, so a quotient beyond the int32 range still
// gives a bound next to the data; inside it the result is the same. Every
// double from 2^52 up is whole already. A zero part is +0, as an integer
// conversion gives it.
//
// Every step is an SSE2 operation on the 32-bit target too (an int64
// conversion would go through x87): int32 where the quotient fits; below 2^52
// adding and taking off 2^52 leaves a whole number within one of |q|, one down
// where that rounded up, in any rounding mode.
D5813_INLINE double lower_bound(double x, double s) {
    const double q = x / s;
    const double a = magnitude(q);
    if (a < 2147483648.0) return static_cast<double>(static_cast<int32_t>(q)) * s;
    if (a >= 4503599627370496.0) return q * s;
    double whole = (a + 4503599627370496.0) - 4503599627370496.0;
    if (whole > a) whole -= 1.0;
    return (q < 0.0 ? -whole : whole) * s;
}

D5813_INLINE Scale graph_scale(double max, double min) {
    // Equal inputs or a NaN; also ranges no finite step can describe (an
    // infinite input, or a d that underflows to 0).
    const Scale centred{1.0, max - 2.5};
    if (!(max < min) && !(max > min)) return centred;

    const double d = fifth_of_range(max, min);
    if (!usable(d)) return centred;
    const double s = step_for(d);
    const double lower = lower_bound(min, s);
    if (!(lower + 5.0 * s < max)) return {s, lower};

    // The top fell short of max: measure again from the first lower bound.
    const double d2 = fifth_of_range(max, lower);
    if (!usable(d2)) return centred;
    const double s2 = step_for(d2);
    return {s2, lower_bound(lower, s2)};
}

D5813_INLINE void calc_graph_scale(double* step, double* lower) {
    const Scale scale = graph_scale(g_common.graph_max, g_common.graph_min);
    if (step) put(step, 0, scale.step);
    if (lower) put(lower, 0, scale.lower);
}

}  // namespace
}  // namespace d5813

extern "C" {

void D5813_CALL dg_cdCalcGraphScale(double* step, double* lower) {
    D5813_IN_DEFAULT_ENV(d5813::calc_graph_scale, step, lower);
}

// The same scale for the other graph; no call through the exported name.
void D5813_CALL dg_saCalcGraphScale(double* step, double* lower) {
    D5813_IN_DEFAULT_ENV(d5813::calc_graph_scale, step, lower);
}

}  // extern "C"
