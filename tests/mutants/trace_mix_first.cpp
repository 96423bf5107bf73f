// Fault: the trace-mix mode takes the first matching mix entry instead of
// the last.
#undef dg_GetEventTable
#undef dg_GetEventTable2
#include <vector>

#include "mutant.h"

// Wraps two event-table exports so that, in trace-mix mode, the number written for an event comes
// from the first mix entry that matches it. Each wrapper copies the caller's numbers, runs the
// real function, then has first_matches overwrite its results. The copy has to precede the real
// call, because an event without a match gets back the number the caller passed in. Calls that
// trace_mix turns down keep the real function's output.
D5813_MUTANT_REAL(int32_t, dg_GetEventTable_real,
                  (int32_t mode, int32_t start, int32_t count, void** entries, int16_t* numbers,
                   int32_t* wavelens));
D5813_MUTANT_REAL(int32_t, dg_GetEventTable2_real,
                  (int32_t mode, int32_t start, int32_t count, void* entries, int16_t* numbers,
                   int32_t* wavelens));

namespace {

// numbers as the caller left them, then the first match of each event.
void first_matches(int32_t start, int32_t count, int16_t* numbers,
                   const std::vector<int16_t>& before) {
    const int16_t current = d2_dw_current(0, 0);
    auto* record = static_cast<const unsigned char*>(d_comdata(current));
    auto* mix = static_cast<const unsigned char*>(d_mixeventtable());
    int16_t mix_count;
    std::memcpy(&mix_count, mix, 2);
    for (int32_t i = 0; i < count; ++i) {
        // Records count from 1 while start counts from 0: start 0 and i 0 give n = 1, read at byte
        // 1176 of the record. The 64-bit sum cannot overflow for a large start, and entries
        // outside 1..166 keep what the real call wrote.
        const int64_t n = static_cast<int64_t>(start) + 1 + i;
        if (n < 1 || n > 166) continue;
        int16_t number = before[static_cast<std::size_t>(i)];
        int16_t event_no;
        std::memcpy(&event_no, record + 1024 + 152 * n, 2);
        for (int j = 0; j < mix_count; ++j) {
            int16_t e[3];
            std::memcpy(e, mix + 2 + 6 * j, 6);
            // An entry matches on slot and event number together; the break is what makes the
            // first match win.
            if (e[0] == current && e[1] == event_no) {
                number = e[2];
                break;
            }
        }
        std::memcpy(reinterpret_cast<unsigned char*>(numbers) + 2 * i, &number, 2);
    }
}

// The range test on current comes before d_comdata, and a null record is refused because
// first_matches reads through it unchecked.
bool trace_mix(int32_t mode, int32_t count, const int16_t* numbers, int16_t current) {
    return mode != 0 && mode != 1 && count > 0 && count <= 166 && numbers && current >= 0 &&
           current < 4 && d_comdata(current);
}

}  // namespace

extern "C" int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                               void** entries, int16_t* numbers,
                                               int32_t* wavelens) {
    const bool mutate = trace_mix(mode, count, numbers, d2_dw_current(0, 0));
    // A count that trace_mix refused, perhaps negative, never becomes a vector size.
    std::vector<int16_t> before(mutate ? static_cast<std::size_t>(count) : 0);
    if (mutate) std::memcpy(before.data(), numbers, before.size() * 2);
    const int32_t r = dg_GetEventTable_real(mode, start, count, entries, numbers, wavelens);
    if (mutate) first_matches(start, count, numbers, before);
    return r;
}

extern "C" int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                void* entries, int16_t* numbers,
                                                int32_t* wavelens) {
    const bool mutate = trace_mix(mode, count, numbers, d2_dw_current(0, 0));
    std::vector<int16_t> before(mutate ? static_cast<std::size_t>(count) : 0);
    if (mutate) std::memcpy(before.data(), numbers, before.size() * 2);
    const int32_t r = dg_GetEventTable2_real(mode, start, count, entries, numbers, wavelens);
    if (mutate) first_matches(start, count, numbers, before);
    return r;
}
