// Graph step and lower bound from the data range: the worked examples, the
// independent vectors bit for bit through both names, and the ranges that no
// finite step describes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kTiny = std::numeric_limits<double>::denorm_min();
constexpr double kMinNormal = std::numeric_limits<double>::min();

// Marks an output the call did not write.
const double kUnwritten = from_bits(0x7ff4000000005813ull);

using ScaleFn = void(D5813_CALL*)(double*, double*);

struct Scale {
    double step;
    double lower;
};

class GraphScale : public LibraryTest {
protected:
    static void set_range(double max, double min) { dg_cdMaxMin(&max, &min, 1); }

    static Scale calc(ScaleFn fn) {
        Scale s{kUnwritten, kUnwritten};
        fn(&s.step, &s.lower);
        return s;
    }

    // Both names, for the range now in the common block.
    static void expect_scale(double step, double lower, const char* what) {
        for (ScaleFn fn : {dg_cdCalcGraphScale, dg_saCalcGraphScale}) {
            const Scale got = calc(fn);
            const char* name = fn == dg_cdCalcGraphScale ? "cd" : "sa";
            EXPECT_EQ(bits_of(got.step), bits_of(step))
                << what << " (" << name << "): step " << got.step << ", want " << step;
            if (std::isnan(lower)) {
                EXPECT_TRUE(std::isnan(got.lower) && bits_of(got.lower) != bits_of(kUnwritten))
                    << what << " (" << name << "): lower " << got.lower << ", want NaN";
            } else {
                EXPECT_EQ(bits_of(got.lower), bits_of(lower))
                    << what << " (" << name << "): lower " << got.lower << ", want " << lower;
            }
        }
    }
};

struct Row {
    double max, min, step, lower;
    const char* what;
};

void run_rows(const Row* begin, const Row* end, void (*expect)(double, double, const char*)) {
    for (const Row* r = begin; r != end; ++r) {
        double max = r->max, min = r->min;
        dg_cdMaxMin(&max, &min, 1);
        expect(r->step, r->lower, r->what);
    }
}

TEST_F(GraphScale, WorkedExamples) {
    const Row rows[] = {
        {25.0, 3.0, 5.0, 0.0, "25/3: top lands on max, no second pass"},
        {0.7, 0.5, 0.1, 0.5, "0.7/0.5: d 0.04, exponent -1"},
        {7.0, 7.0, 1.0, 4.5, "7/7: equal case"},
        {40.0, 10.0, 10.0, 10.0, "40/10"},
        {64.0, 6.0, 20.0, 0.0, "64/6"},
        {5000.0, 200.0, 1000.0, 0.0, "5000/200: top lands on max"},
        {-1.0, -20.0, 5.0, -20.0, "-1/-20"},
        {9.7, 4.9, 2.0, 4.0, "9.7/4.9: second pass from the first lower bound 4"},
        {21.0, -3.5, 5.0, 0.0, "21/-3.5: quotient cut toward zero, lower +0"},
        {3.0, 25.0, 5.0, 25.0, "3/25: reversed, lower from min"},
        {1.0, 0.5, 1.0, 0.0, "1.0/0.5: d just above 0.1, exponent 0"},
        {3.0, kNaN, 1.0, 0.5, "min NaN: equal case"},
        {kNaN, 3.0, 1.0, kNaN, "max NaN: equal case"},
        {0.0, -0.0, 1.0, -2.5, "signed zeros are equal"},
    };
    run_rows(std::begin(rows), std::end(rows), expect_scale);
}

TEST_F(GraphScale, UnwrittenRangeGivesStepOneLowerMinusTwoAndAHalf) {
    expect_scale(1.0, -2.5, "0/0 as reset");
}

TEST_F(GraphScale, VectorsMatchBitForBitThroughBothNames) {
    ASSERT_GT(std::size(kScaleVectors), 500u);
    for (const ScaleVector& v : kScaleVectors) {
        set_range(from_bits(v.max), from_bits(v.min));
        for (ScaleFn fn : {dg_saCalcGraphScale, dg_cdCalcGraphScale}) {
            const Scale got = calc(fn);
            EXPECT_EQ(bits_of(got.step), v.step)
                << std::hexfloat << from_bits(v.max) << " / " << from_bits(v.min) << ": step "
                << got.step << ", want " << from_bits(v.step);
            EXPECT_EQ(bits_of(got.lower), v.lower)
                << std::hexfloat << from_bits(v.max) << " / " << from_bits(v.min) << ": lower "
                << got.lower << ", want " << from_bits(v.lower);
        }
        // The calculation reads the data range and writes nothing of it.
        double max = 0.0, min = 0.0;
        dg_cdMaxMin(&max, &min, 0);
        EXPECT_EQ(bits_of(max), v.max);
        EXPECT_EQ(bits_of(min), v.min);
    }
}

// An infinite input, and a d that is infinite or rounds to 0 from two
// different values, take the equal case's results.
TEST_F(GraphScale, RangesWithoutAFiniteStepTakeTheEqualCase) {
    const Row rows[] = {
        {kInf, 0.0, 1.0, kInf, "+inf/0"},
        {0.0, kInf, 1.0, -2.5, "0/+inf"},
        {-kInf, 5.0, 1.0, -kInf, "-inf/5"},
        {5.0, -kInf, 1.0, 2.5, "5/-inf"},
        {kInf, -kInf, 1.0, kInf, "+inf/-inf"},
        {-kInf, kInf, 1.0, -kInf, "-inf/+inf"},
        {kInf, kInf, 1.0, kInf, "+inf/+inf"},
        {kInf, kNaN, 1.0, kInf, "+inf/NaN"},
        {kNaN, kNaN, 1.0, kNaN, "NaN/NaN"},
        // 5e-324 * 0.2 and 1e-323 * 0.2 round to 0.
        {kTiny, 0.0, 1.0, -2.5, "5e-324/0"},
        {0.0, kTiny, 1.0, -2.5, "0/5e-324"},
        {2 * kTiny, 0.0, 1.0, -2.5, "1e-323/0"},
        {-kTiny, kTiny, 1.0, -2.5, "-5e-324/5e-324"},
        {kTiny, -0.0, 1.0, -2.5, "5e-324/-0"},
    };
    run_rows(std::begin(rows), std::end(rows), expect_scale);
}

// Worked by hand from the algorithm with the exact exponent.
TEST_F(GraphScale, ExtremeMagnitudesWithAFiniteStep) {
    const double s307 = 5.0 * 1e307;
    const Row rows[] = {
        // d = 3 * 5e-324 * 0.2 rounds to 5e-324; exponent -323; step is the
        // double nearest 1e-323 (two units of 5e-324), q 0.
        {3 * kTiny, 0.0, 1e-323, 0.0, "1.5e-323/0"},
        // d = DBL_MIN / 5, subnormal; exponent -308.
        {kMinNormal, 0.0, 1e-308, 0.0, "DBL_MIN/0"},
        // d 4e-301, exponent -300, q -1.
        {1e-300, -1e-300, 1e-300, -1e-300, "1e-300/-1e-300"},
        // d 3.6e307, step 5e307; five steps overflow to inf, which is not
        // below max, so no second pass.
        {kMax, 0.0, s307, 0.0, "DBL_MAX/0"},
        // q = trunc(-3.6) = -3.
        {0.0, -kMax, s307, -3.0 * s307, "0/-DBL_MAX"},
    };
    run_rows(std::begin(rows), std::end(rows), expect_scale);
}

// m / s beyond the int32 range is cut toward zero as a real, so the graph
// still shows the data; no second pass is needed in any of these.
TEST_F(GraphScale, QuotientsOutsideInt32AreCutAsReals) {
    const Row rows[] = {
        // d 0.4, step 1; m / s = 2^31 exactly, one past INT32_MAX.
        {2147483650.0, 2147483648.0, 1.0, 2147483648.0, "q 2^31"},
        // m / s = -2^31 - 1.
        {-2147483647.0, -2147483649.0, 1.0, -2147483649.0, "q -2^31-1"},
        // d 0.2, step 1, q 1e10.
        {1e10 + 1.0, 1e10, 1.0, 1e10, "1e10+1/1e10"},
        {1e10, 1e10 + 1.0, 1.0, 1e10 + 1.0, "1e10/1e10+1"},
        // d 2, step 2, q 2.5e11.
        {5e11 + 10.0, 5e11, 2.0, 5e11, "5e11+10/5e11"},
        {-1e10 + 1.0, -1e10, 1.0, -1e10, "-1e10+1/-1e10"},
        // Through int32 this gave -4294967296, nowhere near the data.
        {-1e12, -1e12 - 10.0, 2.0, -1e12 - 10.0, "-1e12/-1e12-10"},
        // 2^60 and one unit above: d 51.2, step 100, q = 2^60 / 100 rounds to
        // 11529215046068470, past 2^52 and whole; q * 100 rounds back to 2^60.
        {0x1p60 + 256.0, 0x1p60, 100.0, 0x1p60, "2^60+256/2^60"},
    };
    run_rows(std::begin(rows), std::end(rows), expect_scale);
}

// |max - min| overflows although both are finite: d comes from the halves,
// |max/2 - min/2| * 0.4, and the graph still spans the data.
TEST_F(GraphScale, OverflowingDifferenceIsMeasuredFromTheHalves) {
    const Row rows[] = {
        // d = DBL_MAX * 0.4, about 7.19e307: exponent 307, above 5e307, so
        // the step is 10 * 1e307 = 1e308. q = trunc(-1.797...) = -1; five
        // steps overflow to inf, which is not below max: no second pass.
        {kMax, -kMax, 1e308, -1e308, "DBL_MAX/-DBL_MAX"},
        // Reversed: q = 1, the lower bound one step up.
        {-kMax, kMax, 1e308, 1e308, "-DBL_MAX/DBL_MAX"},
        // d = 1.5 * DBL_MAX / 2 * 0.4, about 5.39e307, step 1e308; q 0.
        {kMax, -kMax / 2, 1e308, 0.0, "DBL_MAX/-DBL_MAX/2"},
    };
    run_rows(std::begin(rows), std::end(rows), expect_scale);
}

// 1, 2 or 5 times a power of ten, to within the rounding of that power.
bool is_nice_step(double s) {
    const double k = std::floor(std::log10(s));
    for (double shift : {0.0, -1.0, 1.0}) {
        const double p = std::pow(10.0, k + shift);
        const double r = s / p;
        for (double c : {1.0, 2.0, 5.0, 10.0}) {
            if (std::fabs(r - c) <= 1e-9 * c) return true;
        }
    }
    return false;
}

// Random and extreme ranges: no trap, no hang, both names agree, and every
// result is either the equal case or a positive nice step not below d.
TEST_F(GraphScale, HugeAndTinyRangesNeverTrapAndKeepTheirShape) {
    std::vector<double> values = {
        0.0,         -0.0,         kTiny,         -kTiny, 3 * kTiny, 1e-320, -1e-320, kMinNormal,
        -kMinNormal, 1e-300,       -1e-300,       1e-100, -1e-100,   0.1,    -0.1,    1.0,
        -1.0,        2147483647.0, -2147483648.0, 1e10,   -1e10,     1e100,  -1e100,  1e300,
        -1e300,      kMax / 2,     -kMax / 2,     kMax,   -kMax,     kInf,   -kInf,   kNaN};
    std::vector<std::pair<double, double>> pairs;
    for (double a : values) {
        for (double b : values) pairs.emplace_back(a, b);
    }
    uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545f4914f6cdd1dull;
    };
    for (int i = 0; i < 4000; ++i) pairs.emplace_back(from_bits(next()), from_bits(next()));
    // Close pairs far from zero: quotients far outside int32.
    for (int i = 0; i < 4000; ++i) {
        const double m = from_bits(next() & 0xbfffffffffffffffull);  // |m| < 2
        const double scaled = std::ldexp(m, static_cast<int>(next() % 2000) - 1000);
        const double gap = std::ldexp(scaled, -static_cast<int>(1 + next() % 52));
        pairs.emplace_back(scaled + gap, scaled);
        pairs.emplace_back(scaled - gap, scaled);
    }

    int nice = 0;
    for (const auto& [max, min] : pairs) {
        set_range(max, min);
        const Scale cd = calc(dg_cdCalcGraphScale);
        const Scale sa = calc(dg_saCalcGraphScale);
        ASSERT_EQ(bits_of(cd.step), bits_of(sa.step)) << std::hexfloat << max << " / " << min;
        ASSERT_EQ(bits_of(cd.lower), bits_of(sa.lower)) << std::hexfloat << max << " / " << min;

        double d = std::fabs(max - min) * 0.2;
        if (std::isinf(d) && std::isfinite(max) && std::isfinite(min)) {
            d = std::fabs(max * 0.5 - min * 0.5) * 0.4;
        }
        const bool equal_case = !(max < min) && !(max > min);
        if (equal_case || !std::isfinite(max) || !std::isfinite(min) || !(d > 0.0) ||
            !std::isfinite(d)) {
            EXPECT_EQ(cd.step, 1.0) << std::hexfloat << max << " / " << min;
            const double lower = max - 2.5;
            if (std::isnan(lower)) {
                EXPECT_TRUE(std::isnan(cd.lower)) << std::hexfloat << max << " / " << min;
            } else {
                EXPECT_EQ(bits_of(cd.lower), bits_of(lower))
                    << std::hexfloat << max << " / " << min;
            }
            continue;
        }
        ++nice;
        ASSERT_TRUE(cd.step > 0.0 && std::isfinite(cd.step))
            << std::hexfloat << max << " / " << min << ": step " << cd.step;
        EXPECT_GE(cd.step, d * (1.0 - 1e-15)) << std::hexfloat << max << " / " << min;
        EXPECT_FALSE(std::isnan(cd.lower)) << std::hexfloat << max << " / " << min;
        if (cd.step >= 1e-290 && cd.step <= 1e300) {
            EXPECT_TRUE(is_nice_step(cd.step))
                << std::hexfloat << max << " / " << min << ": step " << cd.step;
        }
    }
    EXPECT_GT(nice, 8000);
}

}  // namespace
}  // namespace d5813_test
