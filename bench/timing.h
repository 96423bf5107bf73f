// The timing harness, the same on both targets: batches of calls timed with
// the steady clock, the library, the reference and the empty call
// interleaved round by round, medians per call.
#pragma once

#include <cstdint>
#include <functional>

namespace d5813_bench {

// Runs a body n times.
using Body = std::function<void(int64_t n)>;

struct Settings {
    double batch_ns;  // a batch lasts at least this long
    int rounds;       // rounds of the interleaved batches
};

// Medians, in ns per call, of bodies[0..count) timed in interleaved rounds
// (the order rotating from round to round).
void time_interleaved(const Body* bodies, int count, Settings settings, double* median_ns);

// The length of one core cycle in ns, from a chain of dependent additions.
double cycle_ns();

}  // namespace d5813_bench
