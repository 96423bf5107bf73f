// The trace-mix mode of both extracts run with another mix_count than the
// table holds (the table's own is put back after the call): the fault of the
// mutants that see only part of a large table.
#pragma once

#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_GetEventTable_real,
                  (int32_t mode, int32_t start, int32_t count, void** entries, int16_t* numbers,
                   int32_t* wavelens));
D5813_MUTANT_REAL(int32_t, dg_GetEventTable2_real,
                  (int32_t mode, int32_t start, int32_t count, void* entries, int16_t* numbers,
                   int32_t* wavelens));

namespace d5813_mutant {

int16_t seen_count(int16_t mix_count);  // the fault

template <typename Call>
int32_t with_seen_count(int32_t mode, Call call) {
    if (mode == 0 || mode == 1) return call();
    auto* table = static_cast<unsigned char*>(d_mixeventtable());
    int16_t real;
    std::memcpy(&real, table, 2);
    const int16_t seen = seen_count(real);
    std::memcpy(table, &seen, 2);
    const int32_t r = call();
    std::memcpy(table, &real, 2);
    return r;
}

}  // namespace d5813_mutant

extern "C" int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                               void** entries, int16_t* numbers,
                                               int32_t* wavelens) {
    return d5813_mutant::with_seen_count(mode, [&] {
        return dg_GetEventTable_real(mode, start, count, entries, numbers, wavelens);
    });
}

extern "C" int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                void* entries, int16_t* numbers,
                                                int32_t* wavelens) {
    return d5813_mutant::with_seen_count(mode, [&] {
        return dg_GetEventTable2_real(mode, start, count, entries, numbers, wavelens);
    });
}
