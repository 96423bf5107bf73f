// Time of flight to distance: the independent vectors bit for bit, and the
// IEEE cases of an ior of 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr int32_t kAllUnits[] = {0, 1, 2, 3, 4, 5};

using Distance = LibraryTest;

// Every row in every slot, the other slots holding a different ior, so that a
// read of the wrong slot's record shows as well as a wrong operation order.
TEST_F(Distance, VectorsMatchBitForBitInEverySlot) {
    ASSERT_GT(std::size(kDistanceVectors), 500u);
    int base_rows = 0;
    for (const DistanceVector& v : kDistanceVectors) {
        for (int slot = 0; slot < 4; ++slot) {
            for (int s = 0; s < 4; ++s) rec(s).ior = v.ior ^ 1;
            rec(slot).ior = v.ior;
            EXPECT_EQ(bits_of(d_distiorap(slot, v.t, v.unit)), v.bits)
                << "ior " << v.ior << " t " << v.t << " unit " << v.unit << " slot " << slot;
            if (v.unit == 5) {
                EXPECT_EQ(bits_of(d_disior(slot, v.t)), v.bits)
                    << "d_disior ior " << v.ior << " t " << v.t << " slot " << slot;
            }
        }
        if (v.unit == 5) ++base_rows;
    }
    EXPECT_GT(base_rows, 50);
}

TEST_F(Distance, IndexOfExactlyOneGivesOneAndAHalfCentimetres) {
    rec(0).ior = 1000000;
    EXPECT_EQ(d_disior(0, 1), 1.5);
    // Rounded once from 1.5 * 0.00001: one ulp above the double nearest 15e-6.
    EXPECT_EQ(bits_of(d_distiorap(0, 1, 0)), bits_of(std::nextafter(1.5e-5, 1.0)));
}

TEST_F(Distance, IorZeroGivesInfinityWithTheSignOfTOrNaN) {
    rec(1).ior = 0;
    struct Row {
        int32_t t;
        int sign;  // 0: NaN
    };
    const Row rows[] = {{1, 1},      {-1, -1}, {INT32_MAX, 1}, {INT32_MIN, -1},
                        {100346, 1}, {0, 0},   {-7, -1}};
    for (const Row& row : rows) {
        const double base = d_disior(1, row.t);
        for (int32_t unit : {0, 1, 2, 3, 4, 5, 100, -1}) {
            const double d = d_distiorap(1, row.t, unit);
            if (row.sign == 0) {
                EXPECT_TRUE(std::isnan(d)) << "t 0 unit " << unit << ": " << d;
            } else {
                EXPECT_TRUE(std::isinf(d)) << "t " << row.t << " unit " << unit << ": " << d;
                EXPECT_EQ(std::signbit(d), row.sign < 0) << "t " << row.t << " unit " << unit;
            }
        }
        if (row.sign == 0) {
            EXPECT_TRUE(std::isnan(base));
        } else {
            EXPECT_EQ(base, row.sign * std::numeric_limits<double>::infinity()) << row.t;
        }
    }
}

TEST_F(Distance, ZeroTimeGivesPositiveZeroInEveryUnit) {
    for (int32_t ior : {1, 1000000, 1467000, INT32_MAX}) {
        rec(2).ior = ior;
        EXPECT_EQ(bits_of(d_disior(2, 0)), 0u) << ior;
        for (int32_t unit : {0, 1, 2, 3, 4, 5, -1, 100}) {
            EXPECT_EQ(bits_of(d_distiorap(2, 0, unit)), 0u) << "ior " << ior << " unit " << unit;
        }
    }
}

// Only the sign bit differs: every operation rounds symmetrically.
TEST_F(Distance, NegativeTimeIsTheExactNegative) {
    for (int32_t ior : {1, 1000000, 1300000, 1467000, 1700000, -1467000, INT32_MAX}) {
        rec(3).ior = ior;
        for (int32_t t : {1, 7, 100346, 1573948, 1987598906, INT32_MAX}) {
            EXPECT_EQ(bits_of(d_disior(3, -t)), bits_of(d_disior(3, t)) ^ kSignBit)
                << "ior " << ior << " t " << t;
            for (int32_t unit : kAllUnits) {
                EXPECT_EQ(bits_of(d_distiorap(3, -t, unit)),
                          bits_of(d_distiorap(3, t, unit)) ^ kSignBit)
                    << "ior " << ior << " t " << t << " unit " << unit;
            }
        }
    }
}

// The unit is a 16-bit argument: codes outside 0..4 give centimetres, and
// the bits above the low 16 are ignored.
TEST_F(Distance, UnitCodeCountsByItsLow16Bits) {
    rec(0).ior = 1467000;
    const int32_t t = 1573948;
    const double cm = d_disior(0, t);
    struct Row {
        int32_t unit;
        int32_t same_as;
    };
    const Row rows[] = {
        {5, 5},         {100, 5},           {-1, 5},        {32767, 5},
        {-32768, 5},    {65535, 5},         {65536 + 5, 5}, {65536 + 0, 0},
        {-65536, 0},    {3 * 65536 + 2, 2}, {65536 + 1, 1}, {65536 + 3, 3},
        {65536 + 4, 4}, {INT32_MIN, 0},     {INT32_MAX, 5}, {0x7fff0004, 4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(bits_of(d_distiorap(0, t, row.unit)), bits_of(d_distiorap(0, t, row.same_as)))
            << "unit " << row.unit;
    }
    EXPECT_EQ(bits_of(d_distiorap(0, t, 5)), bits_of(cm));
    // km is not cm: the rows above would pass for an implementation that
    // ignored the unit altogether.
    EXPECT_NE(bits_of(d_distiorap(0, t, 65536)), bits_of(cm));
}

TEST_F(Distance, SlotCountsByItsLow16Bits) {
    rec(1).ior = 1467000;
    rec(0).ior = 1300000;
    EXPECT_EQ(bits_of(d_disior(65536 + 1, 1573948)), bits_of(d_disior(1, 1573948)));
    EXPECT_EQ(bits_of(d_distiorap(-65536 * 2 + 1, 1573948, 2)),
              bits_of(d_distiorap(1, 1573948, 2)));
    EXPECT_NE(bits_of(d_disior(1, 1573948)), bits_of(d_disior(0, 1573948)));
}

TEST_F(Distance, InvalidOrEmptySlotGivesZero) {
    for (int s = 0; s < 4; ++s) rec(s).ior = 1467000;
    d_SetAddr5813(2, nullptr, nullptr, nullptr);
    for (int32_t slot : {2, 4, -1, 32767, -32768, 65535}) {
        EXPECT_EQ(bits_of(d_disior(slot, 1000)), 0u) << slot;
        for (int32_t unit : {0, 1, 2, 3, 4, 5}) {
            EXPECT_EQ(bits_of(d_distiorap(slot, 1000, unit)), 0u)
                << "slot " << slot << " unit " << unit;
        }
    }
}

}  // namespace
}  // namespace d5813_test
