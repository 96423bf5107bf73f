// The trace-mix mode against the nested scan, as a pass/fail check: the same
// numbers, at least 30 times faster on 166 events over 32767 mix entries, and
// not slower (beyond 10% noise) on 10 events over 20.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "families.h"
#include "floors.h"

namespace d5813_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr double kBatchSeconds = 0.002;

template <typename F>
double batch_seconds(F& f, int64_t calls) {
    const Clock::time_point t0 = Clock::now();
    for (int64_t i = 0; i < calls; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Calls per batch so that one batch takes about kBatchSeconds.
template <typename F>
int64_t calibrate(F& f) {
    int64_t calls = 1;
    while (batch_seconds(f, calls) < kBatchSeconds && calls < (int64_t{1} << 30)) calls *= 2;
    return calls;
}

struct Best {
    double library_ns;
    double nested_ns;
};

// Best of kRounds batches each, the two interleaved so that both see the same
// machine.
template <typename L, typename N>
Best time_both(L& library, N& nested) {
    const int64_t lib_calls = calibrate(library);
    const int64_t nested_calls = calibrate(nested);
    double lib_best = 1e300, nested_best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        lib_best = std::min(lib_best, batch_seconds(library, lib_calls) / lib_calls);
        nested_best = std::min(nested_best, batch_seconds(nested, nested_calls) / nested_calls);
    }
    return {lib_best * 1e9, nested_best * 1e9};
}

}  // namespace

int run_trace_mix_check(Host& h) {
    bool ok = true;
    for (const TraceMixCase& c : kTraceMixCases) {
        h.fill_mix(c.mix_count, c.event_span, c.seed);
        d2_dw_current(0, 1);
        const std::vector<int16_t> event_nos = h.event_numbers(0, c.events);
        std::vector<int16_t> lib_numbers(c.events, -7), nested_numbers(c.events, -7);
        const d5813_mix_table* mix = &h.mix();

        auto library = [&] {
            dg_GetEventTable(2, 0, c.events, nullptr, lib_numbers.data(), nullptr);
        };
        auto nested = [&] {
            nested_trace_mix(mix, 0, event_nos.data(), c.events, nested_numbers.data());
        };
        library();
        nested();
        const bool same = lib_numbers == nested_numbers;

        const Best best = time_both(library, nested);
        const double speedup = best.nested_ns / best.library_ns;
        const bool pass = same && speedup >= c.min_speedup;
        std::printf(
            "trace-mix %d events / %d mix entries: library %.1f ns, nested scan %.1f ns, "
            "speedup %.2f (needs %.2f)%s%s\n",
            c.events, c.mix_count, best.library_ns, best.nested_ns, speedup, c.min_speedup,
            same ? "" : ", NUMBERS DIFFER", pass ? "" : "  FAIL");
        ok = ok && pass;
    }
    return ok ? 0 : 1;
}

}  // namespace d5813_bench
