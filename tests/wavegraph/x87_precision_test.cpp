// 32-bit Windows hosts built with the Microsoft runtime run with the x87
// precision control at 53 bits, and some graphics runtimes lower it to 24.
// Neither may change the graph scale, or any other real the library returns.
#include <gtest/gtest.h>

#include "support/library_fixture.h"
#include "support/vectors.h"

#if defined(_WIN32) && !defined(_WIN64)

#include <float.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace d5813_test {
namespace {

// Sets the precision control for the life of the object and puts the
// caller's back afterwards, also when an assertion returns early.
class PrecisionControl {
public:
    explicit PrecisionControl(unsigned int pc) : saved_(_controlfp(0, 0)) {
        _controlfp(pc, _MCW_PC);
    }
    ~PrecisionControl() { _controlfp(saved_ & _MCW_PC, _MCW_PC); }
    PrecisionControl(const PrecisionControl&) = delete;
    PrecisionControl& operator=(const PrecisionControl&) = delete;

private:
    unsigned int saved_;
};

void scale_of(double max, double min, double* step, double* lower) {
    dg_cdMaxMin(&max, &min, 1);
    dg_cdCalcGraphScale(step, lower);
}

class X87PrecisionTest : public LibraryTest, public ::testing::WithParamInterface<unsigned int> {};

TEST_P(X87PrecisionTest, GraphScaleAndDistancesAreUnchanged) {
    const unsigned int before = _controlfp(0, 0) & _MCW_PC;
    {
        PrecisionControl pc(GetParam());
        ASSERT_EQ(_controlfp(0, 0) & _MCW_PC, GetParam());

        // d is the double just above 0.1: exponent 0, step 1, lower 0.
        double step = 0.0, lower = 1.0;
        scale_of(1.0, 0.5, &step, &lower);
        EXPECT_EQ(step, 1.0);
        EXPECT_EQ(bits_of(lower), bits_of(0.0));
        dg_saCalcGraphScale(&step, &lower);
        EXPECT_EQ(step, 1.0);
        EXPECT_EQ(bits_of(lower), bits_of(0.0));

        scale_of(0.7, 0.5, &step, &lower);
        EXPECT_EQ(step, 0.1);
        EXPECT_EQ(lower, 0.5);
        scale_of(9.7, 4.9, &step, &lower);
        EXPECT_EQ(step, 2.0);
        EXPECT_EQ(lower, 4.0);
        // d a few dozen ulps below 1e-8: its logarithm lies within 3e-14 of
        // -8, closer than a 24-bit log10 can tell, yet the exponent is -8.
        scale_of(4.9999999999997e-08, 0.0, &step, &lower);
        EXPECT_EQ(step, 1e-8);
        EXPECT_EQ(bits_of(lower), bits_of(0.0));

        for (const ScaleVector& v : kScaleVectors) {
            scale_of(from_bits(v.max), from_bits(v.min), &step, &lower);
            EXPECT_EQ(bits_of(step), v.step) << from_bits(v.max) << " / " << from_bits(v.min);
            EXPECT_EQ(bits_of(lower), v.lower) << from_bits(v.max) << " / " << from_bits(v.min);
        }
        for (const DistanceVector& v : kDistanceVectors) {
            rec(0).ior = v.ior;
            EXPECT_EQ(bits_of(d_distiorap(0, v.t, v.unit)), v.bits) << v.ior << " " << v.t;
        }
    }
    EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, before);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, X87PrecisionTest,
                         ::testing::Values(static_cast<unsigned int>(_PC_53),
                                           static_cast<unsigned int>(_PC_24)));

}  // namespace
}  // namespace d5813_test

#else

TEST(X87Precision, GraphScaleAndDistancesAreUnchanged) {
    GTEST_SKIP() << "the x87 precision control is set by 32-bit Windows hosts only";
}

#endif
