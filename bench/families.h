// What the benchmark binary runs: the export families with their floors, and
// the trace-mix mode against the nested scan (as benchmarks and as a
// pass/fail check).
#pragma once

#include <cstdint>

#include "host.h"

namespace d5813_bench {

// A trace-mix extract of slot 0's entries 1..events over mix_count mix
// entries whose event numbers lie in 1..event_span (above events: some mix
// entries match nothing, and some events may stay unmatched). The check wants
// the nested scan's time over the library's to be at least min_speedup.
struct TraceMixCase {
    int32_t events;
    int32_t mix_count;
    int16_t event_span;
    uint32_t seed;
    double min_speedup;
};

inline constexpr TraceMixCase kTraceMixCases[] = {
    {D5813_MAX_EVENTS, kMixMax, D5813_MAX_EVENTS, 7, 30.0},
    {10, 20, 12, 11, 1.0 / 1.10},  // not slower, within 10% of noise
};

void register_families(Host& h);

// Times the library's trace-mix mode against the nested scan with
// std::chrono; nonzero when the big case is under 30 times faster or the
// small case more than 10% slower.
int run_trace_mix_check(Host& h);

}  // namespace d5813_bench
