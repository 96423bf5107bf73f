// The trace-mix numbers against the two nested scans, on realistic and on
// large random tables at several hit shares.
#include "cases.h"
#include "mix_tables.h"

namespace d5813_bench {
namespace {

using Extract = Fn<int32_t, int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>;

// One loop for every body, as in the export cases.
[[gnu::noinline]] void repeat_extract(Extract f, int32_t events, int16_t* numbers, int64_t n) {
    for (int64_t i = 0; i < n; ++i) f(2, 0, events, nullptr, numbers, nullptr);
}

}  // namespace

std::vector<TraceMixRun> trace_mix_runs(World& w) {
    // The order is fixed: side[] below pairs with it by index, the check compares bodies 0 to 3
    // and uses body 2 as its standard, and body 4 is the empty call, which yields no numbers.
    Extract f[5] = {
        w.lib.fn<int32_t, int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>(
            "dg_GetEventTable"),
        w.ref.fn<int32_t, int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>(
            "dg_GetEventTable"),
        w.ref.fn<int32_t, int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>("scan_spec_order"),
        w.ref.fn<int32_t, int32_t, int32_t, int32_t, void**, int16_t*, int32_t*>("scan_from_end"),
        reinterpret_cast<Extract>(w.ref.empty_address("i_iiippp"))};
    // The library reads its own tables, everything else the reference's.
    Side* side[5] = {&w.lib, &w.ref, &w.ref, &w.ref, &w.lib};

    std::vector<TraceMixRun> runs;
    auto add = [&](const char* table, int32_t events, double hit,
                   std::vector<d5813_mix_entry> rows) {
        // The rows are only carried along in the run. Neither the bodies nor the check load them,
        // so the caller must put them into both sides' mix tables before running either.
        TraceMixRun run{table, events, hit, std::move(rows), {}, {}};
        for (int b = 0; b < 5; ++b) {
            // The address is taken once and kept by the body, so the numbers vector must not be
            // resized while the runs are in use; scribble() rewrites it in place.
            int16_t* numbers = side[b]->out().numbers.data();
            const Extract fb = f[b];
            run.bodies[b] = [fb, events, numbers](int64_t n) {
                repeat_extract(fb, events, numbers, n);
            };
        }
        // f is copied into the closure, but w is held by reference, so the World must outlive the
        // returned runs.
        run.check = [&w, f, events]() -> std::string {
            std::vector<int16_t> got[4];
            for (int b = 0; b < 4; ++b) {
                Side& s = b == 0 ? w.lib : w.ref;
                // All four calls start from the same fill pattern. An entry that a call fails to
                // write then holds that pattern instead of the right number left by the call
                // before it.
                s.out().scribble();
                f[b](2, 0, events, nullptr, s.out().numbers.data(), nullptr);
                got[b].assign(s.out().numbers.begin(), s.out().numbers.begin() + events);
            }
            static const char* kWho[4] = {"library", "reference", "scan in order",
                                          "scan from the end"};
            for (int b = 0; b < 4; ++b) {
                // The numbers are compared over the first events entries only. The first body that
                // disagrees is named, and an empty string means that all agree.
                if (got[b] != got[2])
                    return std::string(kWho[b]) + " differs from the scan in order";
            }
            return "";
        };
        runs.push_back(std::move(run));
    };
    add("one trace", D5813_MAX_EVENTS, 1.0, current_trace_table(3));
    add("realistic", 10, 1.0, realistic_table(1.0, 3));
    for (double hit : {1.0, 0.5, 0.1, 0.0})
        add("realistic", D5813_MAX_EVENTS, hit, realistic_table(hit, 3));
    // These tables have 32767 rows, the most that the int16 mix_count can express.
    for (double hit : {1.0, 0.5, 0.1, 0.0})
        add("random 32767", D5813_MAX_EVENTS, hit, random_table(kMixMax, hit, 1));
    return runs;
}

}  // namespace d5813_bench
