// Step and lower bound of the wavelength graphs' five divisions, from the data
// range in graph_max and graph_min.
#include <cmath>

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

// The smallest of 1, 2, 5 and 10 times 10^n not below d, where n is the
// decimal exponent cut toward zero (so below 1 the step is always 10^n).
double step_for(double d) {
    const double e = kPow10[decimal_exponent(d) - kPow10Min];
    if (d <= e) return e;
    if (d <= 2.0 * e) return 2.0 * e;
    if (d <= 5.0 * e) return 5.0 * e;
    return 10.0 * e;
}

bool usable(double d) { return d > 0.0 && std::isfinite(d); }

// A fifth of the distance between a and b. Where a - b overflows although
// both are finite, the halves still give a finite value near it.
double fifth_of_range(double a, double b) {
    const double d = std::fabs(a - b) * 0.2;
    if (std::isinf(d) && std::isfinite(a) && std::isfinite(b)) {
        return std::fabs(a * 0.5 - b * 0.5) * 0.4;
    }
    return d;
}

// The integer part of x / s cut toward zero, times s. The cut is taken on the
// real itself, not through int32, so a quotient beyond the int32 range still
// gives a bound next to the data; inside it the result is the same. Every
// double from 2^52 up is whole already. A zero part is +0, as an integer
// conversion gives it.
double lower_bound(double x, double s) {
    const double q = x / s;
    if (std::fabs(q) >= 4503599627370496.0) return q * s;
    return static_cast<double>(static_cast<int64_t>(q)) * s;
}

Scale graph_scale(double max, double min) {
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

}  // namespace
}  // namespace d5813

extern "C" {

void D5813_CALL dg_cdCalcGraphScale(double* step, double* lower) {
    const d5813::Scale scale =
        d5813::graph_scale(d5813::g_common.graph_max, d5813::g_common.graph_min);
    if (step) d5813::put(step, 0, scale.step);
    if (lower) d5813::put(lower, 0, scale.lower);
}

void D5813_CALL dg_saCalcGraphScale(double* step, double* lower) {
    dg_cdCalcGraphScale(step, lower);
}

}  // extern "C"
