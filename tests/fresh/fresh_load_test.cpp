// What a host finds in a library it has just loaded, before any call but the
// ones in each test. Runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "data5813.h"

namespace {

// The work areas are read word by word through the pointer d_autowork returns, so each area must
// be at least D5813_SEARCH_AREA_WORDS 32-bit words long. A null pointer ends the test before it is
// read.
TEST(FreshLoad, SearchWorkAreasAreZeroWithoutInitOrRecords) {
    for (int area = 0; area < D5813_SEARCH_AREAS; ++area) {
        const auto* words = static_cast<const uint32_t*>(d_autowork(area));
        ASSERT_NE(words, nullptr);
        for (int w = 0; w < D5813_SEARCH_AREA_WORDS; ++w) ASSERT_EQ(words[w], 0u) << area;
    }
}

TEST(FreshLoad, SlotsAreEmpty) {
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(d_comdata(slot), nullptr);
        EXPECT_EQ(d_logdata(slot), nullptr);
        EXPECT_EQ(d2_mn_smpres(slot, 0, 0), 0);
    }
}

TEST(FreshLoad, CommonBlockIsZero) {
    // The first arguments are nonzero on purpose: with flag 0 these calls read, and a result of 7
    // or 9 would mean the argument had been returned instead of the stored value.
    EXPECT_EQ(d2_dw_current(7, 0), 0);
    EXPECT_EQ(d2_tunit(7, 0), 0);
    EXPECT_EQ(d2_view_mode(7, 0), 0);
    EXPECT_EQ(d2_Mixeventnum(), 0);
    EXPECT_EQ(dg_cdSelectGraph(9, 0), 0);
    EXPECT_EQ(dg_saSelectGraph(9, 0), 0);
    EXPECT_EQ(dg_cdSelectAprox(9, 0), 0);
    EXPECT_EQ(dg_cdSelectWavelenNo(9, 0), 0);
    EXPECT_EQ(dg_cdCursolPositionW(5.0, 0), 0.0);
    // The axis position of 0.0 nm: (0 - 1300) * 1.25.
    EXPECT_EQ(dg_cdCursolPositionP(3, 0), -1625);
    // Both start at 1, so the zeros expected below have to be written by the call.
    double max = 1, min = 1;
    dg_cdMaxMin(&max, &min, 0);
    EXPECT_EQ(max, 0.0);
    EXPECT_EQ(min, 0.0);
    double step = 0, lower = 0;
    dg_cdCalcGraphScale(&step, &lower);
    EXPECT_EQ(step, 1.0);
    EXPECT_EQ(lower, -2.5);
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    for (int p = 0; p < D5813_GRAPH_POINTS; ++p) ASSERT_EQ(graph[p], 0.0);
    const auto* matrix = static_cast<const unsigned char*>(dg_saMatrixData());
    for (int i = 0; i < D5813_SA_MATRIX_SIZE; ++i) ASSERT_EQ(matrix[i], 0);
    EXPECT_EQ(d_dis_no(0), -1);  // no capability table yet
    EXPECT_EQ(d_pul_no(0), -1);
}

TEST(FreshLoad, IniCommemTouchesNothing) {
    // Nonzero values go in first, because clearing an already zero block would not show.
    d2_tunit(12, 1);
    d2_dw_current(3, 1);
    EXPECT_EQ(d_ini_commem(), 0);
    EXPECT_EQ(d_ini_commem(), 0);
    EXPECT_EQ(d2_tunit(0, 0), 12);
    EXPECT_EQ(d2_dw_current(0, 0), 3);
    // The block outlives this test, so the zeros go back for CommonBlockIsZero, which may run
    // later in the same process.
    d2_tunit(0, 1);
    d2_dw_current(0, 1);
}

}  // namespace
