// Range table, scale lists, and the sampling step and point count of a scale.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using List = std::array<int32_t, 17>;

constexpr int32_t kUntouched = 0x5a5a5a5a;

List untouched_list() {
    List l;
    l.fill(kUntouched);
    return l;
}

struct RangeRow {
    int32_t range;
    List scales;
};

// The instrument's ten ranges with their scale lists, written out in full.
const RangeRow kRangeTable[10] = {
    {100000, {10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {250000, {25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {500000,
     {50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1}},
    {1000000,
     {100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1}},
    {2500000,
     {250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1,
      -1}},
    {5000000,
     {500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1,
      -1}},
    {10000000,
     {1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1,
      -1, -1}},
    {20000000,
     {2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250,
      100, -1, -1, -1}},
    {25000000,
     {2500000, 2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500,
      250, 100, -1, -1}},
    {40000000,
     {4000000, 2500000, 2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500,
      1000, 500, 250, 100, -1}},
};

// Every scale that appears in any list.
constexpr int32_t kAllScales[] = {100,     250,     500,     1000,   2500,   5000,
                                  10000,   25000,   50000,   100000, 250000, 500000,
                                  1000000, 2000000, 2500000, 4000000};

bool listed(const List& list, int32_t scale) {
    for (int32_t s : list) {
        if (s == scale) return true;
    }
    return false;
}

using Ranges = LibraryTest;

TEST_F(Ranges, EachRangeGivesItsFullList) {
    for (int i = 0; i < 10; ++i) {
        const RangeRow& row = kRangeTable[i];
        // The range itself, one above the range below, and the midpoint.
        const int32_t below = i == 0 ? 0 : kRangeTable[i - 1].range;
        for (int32_t range : {row.range, below + 1, below + (row.range - below) / 2}) {
            List got = untouched_list();
            EXPECT_EQ(d2_distrange(range, got.data()), 0) << range;
            EXPECT_EQ(got, row.scales) << "range " << range << " (index " << i << ")";
        }
    }
}

TEST_F(Ranges, BoundariesOfTheTable) {
    struct Row {
        int32_t range;
        int index;  // -1: above the table
    };
    const Row rows[] = {
        {0, 0},        {-1, 0},        {INT32_MIN, 0},  {1, 0},        {100000, 0},
        {100001, 1},   {250000, 1},    {250001, 2},     {39999999, 9}, {40000000, 9},
        {25000001, 9}, {40000001, -1}, {INT32_MAX, -1},
    };
    for (const Row& row : rows) {
        List got = untouched_list();
        const int16_t rc = d2_distrange(row.range, got.data());
        if (row.index < 0) {
            EXPECT_EQ(rc, -1) << row.range;
            EXPECT_EQ(got, untouched_list()) << "array written for range " << row.range;
        } else {
            EXPECT_EQ(rc, 0) << row.range;
            EXPECT_EQ(got, kRangeTable[row.index].scales) << row.range;
        }
    }
}

TEST_F(Ranges, RangeOneGivesTheSmallestList) {
    List got = untouched_list();
    ASSERT_EQ(d2_distrange(1, got.data()), 0);
    const List expected = {10000, 5000, 2500, 1000, 500, 250, 100, -1, -1,
                           -1,    -1,   -1,   -1,   -1,  -1,  -1,  -1};
    EXPECT_EQ(got, expected);
}

struct Bun {
    int32_t scale;
    int32_t step;
    int32_t points;
};

using Sampling = LibraryTest;

// dw_current is 0 after the fixture's reset; the sampling resolution is set
// in slot 0 only unless a test says otherwise.
Bun distbun_ok(int32_t range, int32_t scale) {
    int32_t result[3] = {kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(d2_distbun(range, scale, result), 0) << "range " << range << " scale " << scale;
    return {result[0], result[1], result[2]};
}

TEST_F(Sampling, WorkedExamplesOfScale10000) {
    struct Row {
        int32_t smpres;
        int32_t step;
        int32_t points;
    };
    // c = 200; the step is the multiple of c nearest to mn_smpres, halves up.
    const Row rows[] = {
        {150, 200, 501}, {200, 200, 501}, {250, 200, 501},       {299, 200, 501},
        {300, 400, 251}, {600, 600, 167}, {700, 800, 126},       {1000, 1000, 101},
        {0, 200, 501},   {-1, 200, 501},  {INT32_MIN, 200, 501},
    };
    for (const Row& row : rows) {
        rec(0).mn_smpres = row.smpres;
        const Bun got = distbun_ok(1000000, 10000);
        EXPECT_EQ(got.scale, 10000);
        EXPECT_EQ(got.step, row.step) << "mn_smpres " << row.smpres;
        EXPECT_EQ(got.points, row.points) << "mn_smpres " << row.smpres;
    }
}

TEST_F(Sampling, WorkedExamplesOfScale100) {
    struct Row {
        int32_t smpres;
        int32_t step;
        int32_t points;
    };
    const Row rows[] = {{1, 2, 501}, {3, 4, 251}, {5, 6, 167},
                        {2, 2, 501}, {0, 2, 501}, {-5, 2, 501}};
    for (const Row& row : rows) {
        rec(0).mn_smpres = row.smpres;
        const Bun got = distbun_ok(100000, 100);
        EXPECT_EQ(got.step, row.step) << "mn_smpres " << row.smpres;
        EXPECT_EQ(got.points, row.points) << "mn_smpres " << row.smpres;
    }
}

// At or below c the step is c (scale / 50) and there are 501 points, for
// every scale of every list; the scales missing from a list are refused.
TEST_F(Sampling, EveryListedScaleAndOnlyThose) {
    rec(0).mn_smpres = 0;
    for (const RangeRow& row : kRangeTable) {
        for (int32_t scale : kAllScales) {
            int32_t result[3] = {kUntouched, kUntouched, kUntouched};
            const int16_t rc = d2_distbun(row.range, scale, result);
            EXPECT_EQ(result[0], scale);
            if (listed(row.scales, scale)) {
                EXPECT_EQ(rc, 0) << "range " << row.range << " scale " << scale;
                EXPECT_EQ(result[1], scale / 50) << "range " << row.range << " scale " << scale;
                EXPECT_EQ(result[2], 501) << "range " << row.range << " scale " << scale;
            } else {
                EXPECT_EQ(rc, -1) << "range " << row.range << " scale " << scale;
                EXPECT_EQ(result[1], kUntouched);
                EXPECT_EQ(result[2], kUntouched);
            }
        }
    }
}

TEST_F(Sampling, LargestScaleOfTheLargestRange) {
    struct Row {
        int32_t smpres;
        int32_t step;
        int32_t points;
    };
    // c = 80000, w = 40000000.
    const Row rows[] = {{79999, 80000, 501},     {100000, 80000, 501},    {119999, 80000, 501},
                        {120000, 160000, 251},   {200000, 240000, 167},   {40000000, 40000000, 2},
                        {40039999, 40000000, 2}, {40040000, 40080000, 1}, {60000000, 60000000, 1},
                        {79999999, 80000000, 1}};
    for (const Row& row : rows) {
        rec(0).mn_smpres = row.smpres;
        const Bun got = distbun_ok(40000000, 4000000);
        EXPECT_EQ(got.step, row.step) << "mn_smpres " << row.smpres;
        EXPECT_EQ(got.points, row.points) << "mn_smpres " << row.smpres;
    }
}

// Near 2^31 the nearest multiple of c may not fit: the step is then the
// largest multiple of c that does. Worked out by hand in 64-bit integers:
// k = (2r + c) / (2c), step = c * k, or floor(INT32_MAX / c) * c when c * k
// exceeds INT32_MAX; the count is w / step + 1 = 1 throughout.
TEST_F(Sampling, StepNearInt32MaxStaysInRange) {
    struct Row {
        int32_t range;
        int32_t scale;
        int32_t smpres;
        int32_t step;
    };
    const Row rows[] = {
        // c = 2: INT32_MAX / 2 is x.5 and rounds up to 2^31, which does not fit.
        {100000, 100, 2147483647, 2147483646},
        {100000, 100, 2147483646, 2147483646},
        {100000, 100, 2147483645, 2147483646},
        // c = 5: the nearest multiple fits.
        {250000, 250, 2147483647, 2147483645},
        {250000, 250, 2147483646, 2147483645},
        // c = 10: ...650 would be nearest.
        {40000000, 500, 2147483647, 2147483640},
        {40000000, 500, 2147483646, 2147483640},
        // c = 20: rounds down.
        {40000000, 1000, 2147483647, 2147483640},
        // c = 50: ...650 would be nearest.
        {100000, 2500, 2147483647, 2147483600},
        {100000, 2500, 2147483646, 2147483600},
        // c = 200 and 500: round down.
        {1000000, 10000, 2147483647, 2147483600},
        {250000, 25000, 2147483647, 2147483500},
        // c = 1000, 2000, 5000: the next multiple up is past INT32_MAX.
        {500000, 50000, 2147483647, 2147483000},
        {500000, 50000, 2147483646, 2147483000},
        {1000000, 100000, 2147483647, 2147482000},
        {2500000, 250000, 2147483647, 2147480000},
        {2500000, 250000, 2147483646, 2147480000},
        // c = 20000: rounds down.
        {10000000, 1000000, 2147483647, 2147480000},
        // c = 50000 and 80000.
        {25000000, 2500000, 2147483647, 2147450000},
        {25000000, 2500000, 2147483646, 2147450000},
        {40000000, 4000000, 2147483647, 2147440000},
        {40000000, 4000000, 2147483646, 2147440000},
        {40000000, 4000000, 2147480000, 2147440000},  // half way: up would be 2147520000
        {40000000, 4000000, 2147479999, 2147440000},  // just below half: down
    };
    for (const Row& row : rows) {
        rec(0).mn_smpres = row.smpres;
        const Bun got = distbun_ok(row.range, row.scale);
        EXPECT_EQ(got.scale, row.scale);
        EXPECT_EQ(got.step, row.step) << "scale " << row.scale << " mn_smpres " << row.smpres;
        EXPECT_EQ(got.points, 1) << "scale " << row.scale << " mn_smpres " << row.smpres;
    }
}

TEST_F(Sampling, RangeBetweenTableEntriesUsesTheNextList) {
    rec(0).mn_smpres = 0;
    const Bun got = distbun_ok(250001, 10000);  // list of 500000
    EXPECT_EQ(got.step, 200);
    EXPECT_EQ(got.points, 501);
    // 50000 is in the list of 500000 but not of 250000.
    int32_t result[3] = {kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(d2_distbun(250000, 50000, result), -1);
    EXPECT_EQ(d2_distbun(250001, 50000, result), 0);
}

TEST_F(Sampling, RefusalsStoreOnlyTheScale) {
    rec(0).mn_smpres = 300;
    struct Row {
        int32_t range;
        int32_t scale;
    };
    const Row rows[] = {
        {100000, 25000},   // not in list 0
        {100000, 100000},  // the range itself is no scale of it
        {100000, -1},      // the filler never matches
        {40000000, -1},       {100000, 0},
        {100000, 10001},      {40000001, 100},  // above the table
        {INT32_MAX, 4000000}, {1000000, 200000},
    };
    for (const Row& row : rows) {
        int32_t result[3] = {kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(d2_distbun(row.range, row.scale, result), -1)
            << "range " << row.range << " scale " << row.scale;
        EXPECT_EQ(result[0], row.scale);
        EXPECT_EQ(result[1], kUntouched) << "range " << row.range << " scale " << row.scale;
        EXPECT_EQ(result[2], kUntouched) << "range " << row.range << " scale " << row.scale;
    }
}

TEST_F(Sampling, ReadsTheSamplingResolutionOfTheCurrentSlot) {
    rec(0).mn_smpres = 100;
    rec(1).mn_smpres = 300;
    rec(2).mn_smpres = 700;
    rec(3).mn_smpres = 1000;
    struct Row {
        int32_t current;
        int32_t step;
        int32_t points;
    };
    const Row rows[] = {{2, 800, 126}, {3, 1000, 101}, {1, 400, 251}, {0, 200, 501}};
    for (const Row& row : rows) {
        d2_dw_current(row.current, 1);
        const Bun got = distbun_ok(1000000, 10000);
        EXPECT_EQ(got.step, row.step) << "dw_current " << row.current;
        EXPECT_EQ(got.points, row.points) << "dw_current " << row.current;
    }
}

TEST_F(Sampling, EmptyOrInvalidCurrentSlotStoresOnlyTheScale) {
    for (int s = 0; s < 4; ++s) rec(s).mn_smpres = 300;
    d_SetAddr5813(2, nullptr, nullptr, nullptr);
    for (int32_t current : {2, 4, -1, 32767}) {
        d2_dw_current(current, 1);
        int32_t result[3] = {kUntouched, kUntouched, kUntouched};
        EXPECT_EQ(d2_distbun(1000000, 10000, result), -1) << "dw_current " << current;
        EXPECT_EQ(result[0], 10000);
        EXPECT_EQ(result[1], kUntouched) << "dw_current " << current;
        EXPECT_EQ(result[2], kUntouched) << "dw_current " << current;
    }
    // The other slots still work.
    d2_dw_current(3, 1);
    EXPECT_EQ(distbun_ok(1000000, 10000).step, 400);
}

}  // namespace
}  // namespace d5813_test
