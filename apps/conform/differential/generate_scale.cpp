#include "differential/generate_scale.h"

#include <array>
#include <cfloat>
#include <cmath>

#include "catalogue/catalogue.h"
#include "differential/generate.h"

namespace d5813_conform {
namespace {

constexpr int kPowMin = -323;
constexpr int kPowMax = 308;

double up(double x) { return std::nextafter(x, HUGE_VAL); }
double down(double x) { return std::nextafter(x, -HUGE_VAL); }

// 10^n from plain IEEE operations, the same on every target: exact up to
// 10^22, correctly rounded down to 10^-22 (one division by an exact power),
// and a few ulps off beyond, where the neighbours drawn around it still land
// next to the nearest double.
double power_of_ten(int n) {
    static const std::array<double, kPowMax - kPowMin + 1> table = [] {
        std::array<double, kPowMax - kPowMin + 1> t{};
        double p = 1.0;
        for (int k = 0; k <= kPowMax; ++k, p *= 10.0) t[static_cast<std::size_t>(k - kPowMin)] = p;
        for (int k = 1; k <= 22; ++k) {
            t[static_cast<std::size_t>(-k - kPowMin)] =
                1.0 / t[static_cast<std::size_t>(k - kPowMin)];
        }
        for (int k = 23; k <= -kPowMin; ++k) {
            t[static_cast<std::size_t>(-k - kPowMin)] =
                t[static_cast<std::size_t>(-k + 1 - kPowMin)] / 10.0;
        }
        return t;
    }();
    return table[static_cast<std::size_t>(n - kPowMin)];
}

// Exponents near the data a host shows most of the time, any of them now
// and then.
int gen_exponent(Rng& g) {
    if (g.below(4)) return static_cast<int>(g.below(25)) - 10;
    return kPowMin + 1 + static_cast<int>(g.below(kPowMax - kPowMin - 1));
}

// 1, 2 or 5 times a power of ten, or the double just below or above it.
double gen_step_value(Rng& g, bool neighbours) {
    const double k[] = {1.0, 2.0, 5.0};
    const double t = g.pick(k) * power_of_ten(gen_exponent(g));
    if (!neighbours) return t;
    switch (g.below(3)) {
        case 0: return down(t);
        case 1: return up(t);
        default: return t;
    }
}

double fifth(double a, double b) { return std::fabs(a - b) * 0.2; }

// The maximum beside min + 5 d whose fifth of the range comes nearest d
// (d itself where some double gives it).
double max_for_fifth(double min, double d) {
    const double start = min + 5.0 * d;
    double best = start, best_error = HUGE_VAL;
    double x = start;
    for (int i = 0; i < 8; ++i) x = down(x);
    for (int i = 0; i <= 16; ++i, x = up(x)) {
        const double error = std::fabs(fifth(x, min) - d);
        if (error < best_error) {
            best = x;
            best_error = error;
        }
    }
    return best;
}

// A first pass decided at 1, 2 or 5 times a power of ten.
DataRange at_step_test(Rng& g) {
    const double d = gen_step_value(g, true);
    double min = 0.0;
    switch (g.below(4)) {
        case 0:
        case 1: break;
        case 2: min = d * static_cast<double>(static_cast<int>(g.below(7)) - 3); break;
        default: min = d * (static_cast<double>(g.below(2001)) / 100.0 - 10.0); break;
    }
    DataRange r{max_for_fifth(min, d), min};
    if (g.below(4) == 0) r = {r.min, r.max};  // the maximum below the minimum
    return r;
}

// A graph whose top (lower + 5 steps) lands on the maximum, or one double
// beside it, so the test that starts the second pass is decided by an ulp.
DataRange at_top_test(Rng& g) {
    const double s = gen_step_value(g, false);
    const double lower = s * static_cast<double>(static_cast<int>(g.below(9)) - 4);
    const double top = lower + 5.0 * s;
    double max = top;
    switch (g.below(3)) {
        case 0: max = down(top); break;
        case 1: max = up(top); break;
        default: break;
    }
    // The minimum on the lower bound, or within the step above it.
    const double min = g.below(2) ? lower : lower + s * 0.5;
    return {max, min};
}

DataRange special(Rng& g) {
    const double nan = from_bits(0x7ff8000000000000ull);
    const double snan = from_bits(0x7ff0000000000001ull);
    const double negative_nan = from_bits(0xfff8000000000000ull);
    const double tiny = from_bits(1);  // the smallest subnormal
    const double base[] = {0.0, tiny, 1e-310, DBL_MIN, -1e-310};
    switch (g.below(7)) {
        case 0: {  // differences that overflow, and the largest that do not
            const double big[] = {DBL_MAX, 1e308, 1.5e308, 9e307, 8.98846567431158e307};
            const double a = g.pick(big), b = g.pick(big);
            return g.below(2) ? DataRange{a, -b} : DataRange{-a, b};
        }
        case 1: {  // NaN on either side
            const double n[] = {nan, snan, negative_nan};
            const double other[] = {3.0, 0.0, nan, HUGE_VAL};
            return g.below(2) ? DataRange{g.pick(n), g.pick(other)}
                              : DataRange{g.pick(other), g.pick(n)};
        }
        case 2: {  // infinities
            const double x[] = {HUGE_VAL, -HUGE_VAL, 0.0, 1e308, -1.0};
            return {g.pick(x), g.pick(x)};
        }
        case 3: {  // subnormal differences: fifths that round to 0 and just above
            const double m = g.pick(base);
            double x = m;
            const uint32_t k = 1 + g.below(12);
            for (uint32_t i = 0; i < k; ++i) x = up(x);
            return g.below(2) ? DataRange{x, m} : DataRange{m, x};
        }
        case 4: {  // quotients beyond int32, for the lower bound's cut
            const double m[] = {2147483647.0,  2147483648.0,  2147483648.5,
                                -2147483648.0, -2147483649.0, -2147483648.5,
                                1e15,          -1e15,         4503599627370496.0};
            const double min = g.pick(m);
            return {min + 5.0 * gen_step_value(g, false), min};
        }
        case 5: return {0.0, -0.0};
        default: {  // equal values
            const double v = gen_step_value(g, true);
            return {v, v};
        }
    }
}

}  // namespace

DataRange gen_data_range(Rng& g) {
    switch (g.below(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: return at_step_test(g);
        case 6:
        case 7: return at_top_test(g);
        default: return special(g);
    }
}

double gen_edge_real(Rng& g) {
    switch (g.below(5)) {
        case 0:
        case 1: {  // an axis position's wavelength, as the library converts it, and beside it
            const double w = static_cast<double>(static_cast<int>(g.below(453)) - 1) * 0.8 + 1300.0;
            const uint32_t side = g.below(3);
            return side == 0 ? down(w) : side == 1 ? up(w) : w;
        }
        case 2: {  // (w - 1300) * 1.25 at the ends of the int32 range
            const double w[] = {2147483647.0 / 1.25 + 1300.0, 2147483648.0 / 1.25 + 1300.0,
                                -2147483648.0 / 1.25 + 1300.0, -2147483649.0 / 1.25 + 1300.0};
            const double x = g.pick(w);
            const uint32_t side = g.below(3);
            return side == 0 ? down(x) : side == 1 ? up(x) : x;
        }
        case 3: return gen_step_value(g, true);
        default: {
            const double x[] = {HUGE_VAL,
                                -HUGE_VAL,
                                from_bits(0x7ff8000000000000ull),
                                from_bits(0x7ff0000000000001ull),
                                from_bits(1),
                                -0.0,
                                DBL_MAX,
                                DBL_MIN};
            return g.pick(x);
        }
    }
}

double gen_wavelength(Rng& g, int fn) {
    constexpr uint32_t kFirst = 1299, kWhole = 1661 - 1299 + 1;  // 363 = 3 * 11 * 11
    switch (g.below(4)) {
        case 0:
        case 1: {
            uint32_t& k = g.sweep[static_cast<std::size_t>(fn) % g.sweep.size()];
            // A stride prime to 363 visits every value once per 363 draws.
            const uint32_t at =
                static_cast<uint32_t>((uint64_t{k++} * 97 + g.sweep_start) % kWhole);
            return static_cast<double>(kFirst + at);
        }
        case 2: {
            const double named[] = {1299.0, 1300.0, 1310.0, 1383.0, 1550.0,
                                    1625.0, 1650.0, 1660.0, 1661.0, 1383.2};
            const double w = g.pick(named);
            const uint32_t side = g.below(3);
            return side == 0 ? down(w) : side == 1 ? up(w) : w;
        }
        default: return gen_edge_real(g);
    }
}

}  // namespace d5813_conform
