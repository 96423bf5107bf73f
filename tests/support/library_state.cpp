/*
 * Zeroes shared state in two ways: accessors write when their last argument is 1, and larger
 * blocks are cleared at the address the library gives.
 */
#include "support/library_state.h"

#include <cstring>

#include "data5813.h"

namespace d5813_test {

void reset_common_fields() {
    d2_dw_current(0, 1);
    d2_tunit(0, 1);
    d2_view_mode(0, 1);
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
    // Receives the address of the library's own array, so the memset clears it in place.
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    std::memset(graph, 0, sizeof(double) * D5813_GRAPH_POINTS);
    std::memset(dg_saMatrixData(), 0, D5813_SA_MATRIX_SIZE);
}

void reset_tables() {
    std::memset(d_mixeventtable(), 0, sizeof(d5813_mix_table));
    for (int a = 0; a < D5813_SEARCH_AREAS; ++a) {
        // memset counts bytes and an area word is 32 bits, hence the 4.
        std::memset(d_autowork(a), 0, 4 * D5813_SEARCH_AREA_WORDS);
    }
}

}  // namespace d5813_test
