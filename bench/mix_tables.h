// Mixed event tables for the trace-mix runs. Slot 0 is the current slot;
// `hit` is the share of its events 1..166 that some mix entry of slot 0
// names (the others are named by no entry of slot 0).
#pragma once

#include <cstdint>
#include <vector>

#include "data5813.h"

namespace d5813_bench {

// Each (slot, event) pair at most once, as a host merging four traces
// writes it: every event of slots 1..3 and the hit share of slot 0's, in a
// shuffled order; mix_no is the entry's index.
std::vector<d5813_mix_entry> realistic_table(double hit, uint32_t seed);

// One mix entry for each event 1..166 of slot 0 and none for other slots,
// shuffled: the table of a host that lists the events of one trace.
std::vector<d5813_mix_entry> current_trace_table(uint32_t seed);

// count entries of random slots and events; slot 0's entries for an event
// outside the hit share name an event number above 166 instead.
std::vector<d5813_mix_entry> random_table(int32_t count, double hit, uint32_t seed);

}  // namespace d5813_bench
