// Fault: the elements before entry 1 (mix entry 0) are skipped by negating
// the start in 32 bits; at INT32_MIN the negation wraps, and the run is taken
// from the table's start.
#undef dg_GetEventTable
#undef dg_GetEventTable2
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_GetEventTable_real,
                  (int32_t mode, int32_t start, int32_t count, void** entries, int16_t* numbers,
                   int32_t* wavelens));
D5813_MUTANT_REAL(int32_t, dg_GetEventTable2_real,
                  (int32_t mode, int32_t start, int32_t count, void* entries, int16_t* numbers,
                   int32_t* wavelens));

namespace {

int32_t clipped(int32_t start) {
    if (start >= 0) return start;
    const auto skip = static_cast<int32_t>(0u - static_cast<uint32_t>(start));
    return skip < 0 ? 0 : start;
}

}  // namespace

extern "C" int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                               void** entries, int16_t* numbers,
                                               int32_t* wavelens) {
    return dg_GetEventTable_real(mode, clipped(start), count, entries, numbers, wavelens);
}

extern "C" int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                void* entries, int16_t* numbers,
                                                int32_t* wavelens) {
    return dg_GetEventTable2_real(mode, clipped(start), count, entries, numbers, wavelens);
}
