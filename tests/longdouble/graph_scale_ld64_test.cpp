// The graph scale built with -mlong-double-64 and linked in directly: the
// step's exponent is the same as with an extended long double.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "data5813.h"
#include "memory/common_block.h"
#include "support/vectors.h"

namespace {

using d5813_test::bits_of;
using d5813_test::from_bits;
using d5813_test::kScaleVectors;
using d5813_test::ScaleVector;

struct Scale {
    double step;
    double lower;
};

Scale scale_of(double max, double min) {
    d5813::g_common.graph_max = max;
    d5813::g_common.graph_min = min;
    Scale s{-1.0, -1.0};
    dg_cdCalcGraphScale(&s.step, &s.lower);
    return s;
}

// d is the double just above 0.1, whose logarithm is just above -1: cut
// toward zero that is 0, so step 1. A logarithm rounded to 53 bits is -1
// exactly and would give step 0.1.
TEST(GraphScaleLongDouble64, OneOverAHalfGivesStepOneLowerZero) {
    const Scale s = scale_of(1.0, 0.5);
    EXPECT_EQ(bits_of(s.step), bits_of(1.0));
    EXPECT_EQ(bits_of(s.lower), bits_of(0.0));
}

TEST(GraphScaleLongDouble64, VectorsMatchBitForBit) {
    ASSERT_GT(std::size(kScaleVectors), 500u);
    for (const ScaleVector& v : kScaleVectors) {
        const Scale s = scale_of(from_bits(v.max), from_bits(v.min));
        EXPECT_EQ(bits_of(s.step), v.step)
            << std::hexfloat << from_bits(v.max) << " / " << from_bits(v.min);
        EXPECT_EQ(bits_of(s.lower), v.lower)
            << std::hexfloat << from_bits(v.max) << " / " << from_bits(v.min);
    }
}

}  // namespace
