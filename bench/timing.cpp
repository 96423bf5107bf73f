/*
 * Measures the time per call of several bodies under the same machine conditions. Each body first
 * gets a batch size by doubling, then the batches of all bodies alternate over the rounds, and the
 * median of each body's per-call times is returned. The cycle length is found by the same path,
 * with a chain of additions as the single body.
 */
#include "timing.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace d5813_bench {
namespace {

using Clock = std::chrono::steady_clock;

double batch_ns(const Body& body, int64_t n) {
    const Clock::time_point t0 = Clock::now();
    body(n);
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Needs at least one value, since an empty vector would take the even branch and index before
    // its start; settings.rounds must therefore be at least 1.
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

}  // namespace

void time_interleaved(const Body* bodies, int count, Settings settings, double* median_ns) {
    std::vector<int64_t> calls(count, 1);
    for (int b = 0; b < count; ++b) {
        bodies[b](1);  // warm up
        // The cap of 2^40 calls ends the doubling for a body too short to ever fill a batch.
        while (batch_ns(bodies[b], calls[b]) < settings.batch_ns && calls[b] < (int64_t{1} << 40)) {
            calls[b] *= 2;
        }
    }
    std::vector<std::vector<double>> per_call(count);
    for (int r = 0; r < settings.rounds; ++r) {
        for (int k = 0; k < count; ++k) {
            // With three bodies, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no body keeps
            // the same neighbour in time or the first place.
            const int b = (r + k) % count;
            per_call[b].push_back(batch_ns(bodies[b], calls[b]) / static_cast<double>(calls[b]));
        }
    }
    for (int b = 0; b < count; ++b) median_ns[b] = median(per_call[b]);
}

double cycle_ns() {
    constexpr int64_t kLoops = 20000;  // 50 dependent additions each
    const Body chain = [](int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            uint32_t x = 0;
            long left = kLoops;
            // Each addition needs the result of the one before, so they cannot overlap. Repeating
            // it 50 times keeps the loop's own dec and jnz a small share.
            __asm__ volatile(
                "1:\n\t"
                ".rept 50\n\t"
                "add $1, %0\n\t"
                ".endr\n\t"
                "dec %1\n\t"
                "jnz 1b"
                : "+r"(x), "+r"(left));
        }
    };
    double ns = 0;
    time_interleaved(&chain, 1, Settings{2e6, 31}, &ns);
    return ns / (50.0 * kLoops);
}

}  // namespace d5813_bench
