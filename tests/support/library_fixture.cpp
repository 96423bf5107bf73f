#include "support/library_fixture.h"

#include <cstring>

namespace d5813_test {

void reset_library_state() {
    for (int s = 0; s < 4; ++s) d_SetAddr5813(s, nullptr, nullptr, nullptr);
    d2_dw_current(0, 1);
    d2_tunit(0, 1);
    d2_view_mode(0, 1);
    d_SetCapaAddr5813(nullptr);
    std::memset(d_mixeventtable(), 0, sizeof(d5813_mix_table));

    dg_cdSelectGraph(0, 1);
    dg_saSelectGraph(0, 1);
    dg_cdSelectAprox(0, 1);
    dg_cdSelectWavelenNo(0, 1);
    dg_cdCursolPositionW(0.0, 1);
    double zero = 0.0;
    dg_cdMaxMin(&zero, &zero, 1);
    double delays[4] = {};
    dg_cdGetDelay(delays, 1);
    dg_cdWdmZeroBun(0.0, 1);
    dg_cdWdmSouBun(0.0, 1);
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    std::memset(graph, 0, sizeof(double) * D5813_GRAPH_POINTS);
    std::memset(dg_saMatrixData(), 0, D5813_SA_MATRIX_SIZE);
    for (int a = 0; a < D5813_SEARCH_AREAS; ++a) {
        std::memset(d_autowork(a), 0, 4 * D5813_SEARCH_AREA_WORDS);
    }
}

void LibraryTest::SetUp() {
    reset_library_state();
    for (int s = 0; s < 4; ++s) {
        blocks_[s] =
            std::make_unique<GuardedBlock>(kRecordSize, s % 2 == 0 ? Guard::after : Guard::before);
        d_SetAddr5813(s, blocks_[s]->data(), nullptr, nullptr);
    }
}

void LibraryTest::TearDown() { reset_library_state(); }

}  // namespace d5813_test
