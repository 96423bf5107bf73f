/*
 * Gives each case known memory: guarded record blocks handed to the library, settings at their
 * starting values and shared buffers zeroed. Exports are tested for null before use, so a library
 * that lacks some can still be reset.
 */
#include "catalogue/host.h"

#include "catalogue/api.h"

namespace d5813_conform {

// Replacing the blocks frees the old ones, so earlier record pointers die here. Guards alternate
// between the two ends, so that running off either end of a record is met in some slot.
void Host::allocate() {
    next_array_ = 0;
    for (int s = 0; s < 4; ++s) {
        blocks_[s] = std::make_unique<d5813_test::GuardedBlock>(
            kRecordBytes, s % 2 == 0 ? d5813_test::Guard::after : d5813_test::Guard::before);
    }
}

void Host::register_records(const Api& api) {
    allocate();
    for (int s = 0; s < 4; ++s) {
        if (api.d_SetAddr5813) api.d_SetAddr5813(s, record(s), nullptr, nullptr);
    }
    if (api.d_ini_commem) api.d_ini_commem();
}

void reset_settings(const Api& a) {
    if (a.d_SetCapaAddr5813) a.d_SetCapaAddr5813(nullptr);
    if (a.d2_view_mode) a.d2_view_mode(0, 1);
    if (a.d2_dw_current) a.d2_dw_current(0, 1);
    if (a.d2_tunit) a.d2_tunit(0, 1);
    // The braced list needs these four to share one type; exports with other parameters are called
    // separately.
    for (auto select :
         {a.dg_cdSelectGraph, a.dg_saSelectGraph, a.dg_cdSelectAprox, a.dg_cdSelectWavelenNo}) {
        if (select) select(0, 1);
    }
    if (a.dg_cdCursolPositionW) a.dg_cdCursolPositionW(0.0, 1);
    double zero = 0.0;
    if (a.dg_cdMaxMin) a.dg_cdMaxMin(&zero, &zero, 1);
    double delays[4] = {};
    if (a.dg_cdGetDelay) a.dg_cdGetDelay(delays, 1);
    if (a.dg_cdWdmZeroBun) a.dg_cdWdmZeroBun(0.0, 1);
    if (a.dg_cdWdmSouBun) a.dg_cdWdmSouBun(0.0, 1);
}

// Everything the catalogue writes, back to zero; the library keeps no other
// state a case could leave behind.
void Host::reset(const Api& a) {
    register_records(a);
    reset_settings(a);
    // Stays null if the export sets nothing, and the clearing is then skipped. The sizes below
    // must not exceed the library's own buffers.
    double* graph = nullptr;
    if (a.dg_cdGraphData) a.dg_cdGraphData(&graph);
    if (graph) std::memset(graph, 0, 451 * sizeof(double));
    if (a.dg_saMatrixData) {
        if (void* m = a.dg_saMatrixData()) std::memset(m, 0, 3632);
    }
    if (a.d_mixeventtable) {
        if (void* mix = a.d_mixeventtable()) std::memset(mix, 0, 2 + 6 * 32768);
    }
    if (a.d_autowork) {
        for (int area = 0; area < 204; ++area) {
            if (void* w = a.d_autowork(area)) std::memset(w, 0, 1032);
        }
    }
}

void Host::fill_pattern(int slot, unsigned seed) {
    // The same slot and seed give the same bytes again. A start of zero would stay zero and fill
    // the record with ones, so slot 0 must not be given seed 0xffffffff.
    uint32_t x = 0x9e3779b9u * (seed + 1) + static_cast<uint32_t>(slot);
    unsigned char* r = record(slot);
    for (std::size_t i = 0; i < kRecordBytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // No zero byte: a store of zeros into any field, of any width, shows.
        r[i] = static_cast<unsigned char>(x % 255 + 1);
    }
}

// Slots are reused in a ring: once all are taken, the next call frees the oldest array, and its
// pointer must no longer be used.
void* Host::array(std::size_t bytes) {
    auto& block = arrays_[next_array_++ % arrays_.size()];
    block = std::make_unique<d5813_test::GuardedBlock>(bytes, d5813_test::Guard::after);
    return block->data();
}

}  // namespace d5813_conform
