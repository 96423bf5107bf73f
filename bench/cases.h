// Every export family on its common path: the library's call, the
// reference's and the empty call of the same signature, with the inputs on
// which the two implementations are compared before anything is timed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "timing.h"
#include "world.h"

namespace d5813_bench {

struct Case {
    std::string family;
    std::string name;
    Body lib, ref, empty;
    std::function<void()> setup;         // before the check and the timing
    std::function<std::string()> check;  // what differs; empty when nothing does
};

std::vector<Case> export_cases(World& w);

// The trace-mix numbers alone (entries and wavelengths null), against the
// nested scans: bodies 0..4 are the library, the reference, the scan in the
// rule's order, the scan from the end that stops at the first hit, and the
// empty call.
struct TraceMixRun {
    std::string table;
    int32_t events;
    double hit;
    std::vector<d5813_mix_entry> rows;
    Body bodies[5];
    std::function<std::string()> check;
};

std::vector<TraceMixRun> trace_mix_runs(World& w);

}  // namespace d5813_bench
