// Every export family on its common path, each registered next to its floor.
#include "families.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "floors.h"

namespace d5813_bench {
namespace {

using Body = std::function<void(benchmark::State&)>;

// The body is taken by value and moved into the registration, so the benchmark owns its closure
// and can run long after the registering function has returned.
void add(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(body))->Unit(benchmark::kNanosecond);
}

// Both names share the family text, so filtering on it selects the two together: "d_mixmixno"
// becomes lib/d_mixmixno and floor/d_mixmixno. Registering them back to back keeps them adjacent
// in the report.
void pair(const std::string& family, Body lib, Body floor) {
    add("lib/" + family, std::move(lib));
    add("floor/" + family, std::move(floor));
}

// A call whose result is the whole effect.
template <typename F>
Body returning(F f) {
    // f is copied into the body, but what f itself captures by reference is not, so a captured
    // Host has to outlive the benchmark run. DoNotOptimize makes the compiler produce the result
    // on each pass even though nothing reads it.
    return [f](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(f());
    };
}

// A call that writes memory.
template <typename F>
Body writing(F f) {
    // ClobberMemory makes the compiler treat memory as read after each call, so the stores cannot
    // be dropped as dead or merged across iterations. It suits calls that give their result
    // through output arrays or library state.
    return [f](benchmark::State& state) {
        for (auto _ : state) {
            f();
            benchmark::ClobberMemory();
        }
    };
}

// The mixed event table as a benchmark needs it, refilled only on change.
struct MixShape {
    int32_t count;
    int16_t event_span;
    uint32_t seed;
    // The defaulted comparison covers each field, so a parameter added to the shape takes part in
    // the refill decision without further work.
    bool operator==(const MixShape&) const = default;
};

// Runs before the timed loop. The benchmark library may call a body several times while it settles
// the iteration count, so an unchanged shape skips the refill of up to kMixMax entries.
void use_mix(Host& h, MixShape shape) {
    // A count of -1 matches no requested shape, so the first call fills the table. The record is
    // one static for the whole process: it does not notice a direct fill_mix call or a second
    // Host.
    static MixShape filled{-1, 0, 0};
    if (!(filled == shape)) {
        h.fill_mix(shape.count, shape.event_span, shape.seed);
        filled = shape;
    }
    // Done even when the table is unchanged, because the trace and trace-mix floors are tied to
    // slot 0 and the library has to work on the same trace.
    d2_dw_current(0, 1);
}

// The lambdas keep a reference to h and run only after this function has returned, so h must stay
// alive until the benchmarks finish.
void register_records(Host& h) {
    // Static because the floor's lambda uses it after this function has ended; a local array would
    // be gone by then.
    static void* slot_entry[3];
    pair("d_eventtbl address", returning([] { return d_eventtbl(2); }),
         returning([&h] { return floor_address(h.records(), 2); }));
    pair("d_logdata array address", returning([] { return d_logdata(2); }),
         returning([&h] { return floor_array_address(h.logdata(), 2); }));
    // Slot 3 is registered again with the same record and arrays that Host gave it, so repeating
    // the call leaves the setup as later benchmarks expect it.
    pair("d_SetAddr5813 register",
         writing([&h] { d_SetAddr5813(3, &h.rec(3), h.logdata()[3], h.lindata()[3]); }),
         writing([&h] { floor_register(slot_entry, &h.rec(3), h.logdata()[3], h.lindata()[3]); }));
}

void register_accessors(Host& h) {
    pair("d2_sc_hscale read", returning([] { return d2_sc_hscale(1, 0, 0); }),
         returning([&h] { return floor_load32(h.records(), 1); }));
    // The last argument selects writing (1) or reading (0). The value 1500 stays in slot 1 after
    // this case, which does not change the cost of the read case.
    pair("d2_sc_hscale write", writing([] { d2_sc_hscale(1, 1500, 1); }),
         writing([&h] { floor_store32(h.records(), 1, 1500); }));
    pair("d2_unittype write (16-bit)", writing([] { d2_unittype(1, 2, 1); }),
         writing([&h] { floor_store16(&h.rec(1).unittype, 2); }));
    // Every record's linked_cond is 1: the write reaches all four slots.
    pair("d2_mn_smpres broadcast write", writing([] { d2_mn_smpres(0, 2500, 1); }),
         writing([&h] { floor_store32_x4(h.records(), 2500); }));
    // The floor needs just one 16-bit load for its cost, so it reads a field of slot 0's record
    // and not the library's current slot. The two values need not agree.
    pair("d2_dw_current read (common)", returning([] { return d2_dw_current(0, 0); }),
         returning([&h] { return floor_load16(&h.rec(0).unittype); }));
    static unsigned char autodata[D5813_AUTODATA_SIZE];
    pair("d2_autodata read (64 bytes)", writing([] { d2_autodata(2, autodata, 0); }),
         writing([&h] { floor_copy64(autodata, h.rec(2).autodata); }));
}

void register_distance(Host& h) {
    // With slot 2's ior of 1468200 the floor computes 123456 * 1.5 / 1.4682, about 126130 cm, and
    // returns about 1.2613 km.
    pair("d_distiorap km", returning([] { return d_distiorap(2, 123456, 0); }),
         returning([&h] { return floor_distance_km(h.records(), 2, 123456); }));
    // Seventeen 32-bit values are the 68 bytes that floor_copy68 writes, so the array cannot be
    // shorter.
    static int32_t scales[17];
    static int32_t result[3];
    pair("d2_distrange", writing([] { d2_distrange(500000, scales); }),
         writing([&h] { floor_copy68(scales, h.capa().range_list); }));
    // The floor reads mn_smpres of slot 0. Host sets it to 2500 and the broadcast write case
    // stores the same 2500, so the result does not depend on which cases ran before.
    pair("d2_distbun", writing([] { d2_distbun(500000, 50000, result); }),
         writing([&h] { floor_sampling(h.records(), 0, 50000, result); }));
    // Host places 5000000 at index 5 of the ten ranges, so the floor compares six values before it
    // returns.
    pair("d_dis_no", returning([] { return d_dis_no(5000000); }),
         returning([&h] { return floor_find32(h.capa().range_list, 10, 5000000); }));
}

void register_wavegraph(Host& h) {
    static double step, lower, att[4], graph[D5813_GRAPH_POINTS], a, b;
    // The same maximum and minimum that Host hands to dg_cdMaxMin, so the library and the floor
    // scale the same graph. A change here has to be made there too.
    static const double range[2] = {18.5, -2.1};
    pair("dg_cdCalcGraphScale", writing([] { dg_cdCalcGraphScale(&step, &lower); }),
         writing([] { floor_graph_scale(&range[0], &range[1], &step, &lower); }));
    pair("dg_saGetSpectralAtt", writing([] { dg_saGetSpectralAtt(att); }),
         writing([&h] { floor_spectral_att(h.records(), att); }));
    pair("dg_cdSelectGraph read", returning([] { return dg_cdSelectGraph(0, 0); }),
         returning([&h] { return floor_load16(&h.rec(0).unittype); }));
    pair("dg_cdCursolPositionW write", writing([] { dg_cdCursolPositionW(1550.4, 1); }),
         writing([] { floor_store_double(&a, 1550.4); }));
    pair("dg_cdMaxMin read", writing([] { dg_cdMaxMin(&a, &b, 0); }),
         writing([] { floor_load2_store2(range, &a, &b); }));
    static const std::vector<double> source(D5813_GRAPH_POINTS, 0.25);
    // 451 doubles of 8 bytes are the 3608 bytes the floor copies. The source values do not matter,
    // only that there are enough of them.
    pair("dg_cdGetGraphData (451 doubles)", writing([] { dg_cdGetGraphData(graph); }),
         writing([] { floor_copy3608(graph, source.data()); }));
    // The floor gives (1550 - 1300) * 1.25 = 312.5, cut to 312. The opposite case below starts
    // from 313 and gives 1550.4, so the two are not exact inverses.
    pair("dg_WavelenToPosition", returning([] { return dg_WavelenToPosition(1550.0); }),
         returning([] { return floor_wavelen_to_position(1550.0); }));
    pair("dg_PositionToWavelen", returning([] { return dg_PositionToWavelen(313); }),
         returning([] { return floor_position_to_wavelen(313); }));
}

void register_mix_and_search(Host& h) {
    pair("d2_Mixeventnum", returning([] { return d2_Mixeventnum(); }),
         returning([&h] { return floor_load16(&h.mix().mix_count); }));
    // Each fill used here sets mix_no to the entry's index, so entry 1234 holds 1234 whenever the
    // table has been filled that far.
    pair("d_mixmixno", returning([] { return d_mixmixno(1234); }),
         returning([&h] { return floor_load16(&h.mix().entry[1234].mix_no); }));
    // The floor forms base + 1234 * 6 bytes without loading the entry; 6 is the distance in bytes
    // between neighbouring mix entries.
    pair("d_Deventtbl address", returning([] { return d_Deventtbl(1234); }),
         returning([&h] { return floor_indexed_address(h.mix().entry, 1234, 6); }));
    // Two areas side by side: the copy floor reads the first and writes the second, so source and
    // destination never overlap.
    static std::vector<uint32_t> work(2 * D5813_SEARCH_AREA_WORDS, 7u);
    pair("d_SearworkCopy5813 (1032 bytes)", writing([] { d_SearworkCopy5813(1, 0); }),
         writing([] { floor_copy1032(work.data() + D5813_SEARCH_AREA_WORDS, work.data()); }));
    pair("d_autowork address", returning([] { return d_autowork(100); }),
         returning([] { return floor_indexed_address(work.data(), 100, 1032); }));
}

// Caller arrays large enough for the biggest run.
struct Outputs {
    std::vector<void*> entries = std::vector<void*>(kMixMax);
    // The cast widens the count before the multiplication, so the byte size is computed as size_t
    // and not as a 32-bit product.
    std::vector<unsigned char> copies =
        std::vector<unsigned char>(static_cast<std::size_t>(kMixMax) * D5813_EVENT_ENTRY_SIZE);
    std::vector<int16_t> numbers = std::vector<int16_t>(kMixMax);
    std::vector<int32_t> wavelens = std::vector<int32_t>(kMixMax);
};

// One set is built on first use and shared by the extract benchmarks, so no allocation falls
// inside a timed loop. Contents from an earlier run remain, and each extract overwrites the
// elements it produces.
Outputs& outputs() {
    static Outputs out;
    return out;
}

// Table refill and output lookup happen ahead of the state loop, where timing starts, so just f
// and the memory barrier are measured. The shape is captured by value and applied again on each
// run, which lets benchmarks with different shapes run in any order.
template <typename F>
Body extracting(Host& h, MixShape shape, F f) {
    return [&h, shape, f](benchmark::State& state) {
        use_mix(h, shape);
        Outputs& o = outputs();
        for (auto _ : state) {
            f(o);
            benchmark::ClobberMemory();
        }
    };
}

void register_extracts(Host& h) {
    for (int32_t n : {10, 166, kMixMax}) {
        const MixShape shape{n, D5813_MAX_EVENTS, 1};
        // The trace modes walk one record, which has D5813_MAX_EVENTS entries, so their count is
        // capped there. The mixed mode walks the mix table and uses the full n, which is why the
        // two names carry different event counts.
        const int32_t events = std::min<int32_t>(n, D5813_MAX_EVENTS);
        const std::string trace = std::to_string(events) + "ev/" + std::to_string(n) + "mix";
        const std::string mixed = std::to_string(n) + "ev/" + std::to_string(n) + "mix";
        d5813_trace_record* const* records = h.records();
        // fill_mix rewrites the library's table in place, so this pointer, captured by value
        // below, stays valid across refills.
        const d5813_mix_table* mix = &h.mix();

        // The first argument selects the mode: 0 for trace, 1 for mixed, 2 for trace-mix. The
        // library and its floor use the same shape and output arrays, so both touch the same
        // memory.
        pair("dg_GetEventTable trace " + trace,
             extracting(h, shape,
                        [events](Outputs& o) {
                            dg_GetEventTable(0, 0, events, o.entries.data(), o.numbers.data(),
                                             o.wavelens.data());
                        }),
             extracting(h, shape, [records, events](Outputs& o) {
                 floor_trace_addr(records[0], events, o.entries.data(), o.numbers.data(),
                                  o.wavelens.data());
             }));
        pair("dg_GetEventTable2 trace " + trace,
             extracting(h, shape,
                        [events](Outputs& o) {
                            dg_GetEventTable2(0, 0, events, o.copies.data(), o.numbers.data(),
                                              o.wavelens.data());
                        }),
             extracting(h, shape, [records, events](Outputs& o) {
                 floor_trace_copy(records[0], events, o.copies.data(), o.numbers.data(),
                                  o.wavelens.data());
             }));
        pair("dg_GetEventTable mixed " + mixed,
             extracting(h, shape,
                        [n](Outputs& o) {
                            dg_GetEventTable(1, 0, n, o.entries.data(), o.numbers.data(),
                                             o.wavelens.data());
                        }),
             extracting(h, shape, [records, mix, n](Outputs& o) {
                 floor_mixed_addr(records, mix, n, o.entries.data(), o.numbers.data(),
                                  o.wavelens.data());
             }));
        pair("dg_GetEventTable2 mixed " + mixed,
             extracting(h, shape,
                        [n](Outputs& o) {
                            dg_GetEventTable2(1, 0, n, o.copies.data(), o.numbers.data(),
                                              o.wavelens.data());
                        }),
             extracting(h, shape, [records, mix, n](Outputs& o) {
                 floor_mixed_copy(records, mix, n, o.copies.data(), o.numbers.data(),
                                  o.wavelens.data());
             }));
        // Here the cost depends on both sizes: events outputs are written, but the whole mix table
        // of n entries has to be read to find their numbers.
        pair("dg_GetEventTable trace-mix " + trace,
             extracting(h, shape,
                        [events](Outputs& o) {
                            dg_GetEventTable(2, 0, events, o.entries.data(), o.numbers.data(),
                                             o.wavelens.data());
                        }),
             extracting(h, shape, [records, mix, events](Outputs& o) {
                 floor_trace_mix_addr(records[0], 0, mix, events, o.entries.data(),
                                      o.numbers.data(), o.wavelens.data());
             }));
        pair("dg_GetEventTable2 trace-mix " + trace,
             extracting(h, shape,
                        [events](Outputs& o) {
                            dg_GetEventTable2(2, 0, events, o.copies.data(), o.numbers.data(),
                                              o.wavelens.data());
                        }),
             extracting(h, shape, [records, mix, events](Outputs& o) {
                 floor_trace_mix_copy(records[0], 0, mix, events, o.copies.data(), o.numbers.data(),
                                      o.wavelens.data());
             }));
    }
}

// The trace-mix numbers alone, against the nested scan over the same tables.
void register_trace_mix_against_nested(Host& h) {
    for (const TraceMixCase& c : kTraceMixCases) {
        const MixShape shape{c.mix_count, c.event_span, c.seed};
        const std::string name = "trace-mix numbers " + std::to_string(c.events) + "ev/" +
                                 std::to_string(c.mix_count) + "mix";
        // Taken once at registration and copied into the nested body, which owns its copy.
        // Refilling the mix table does not make it stale, since fill_mix leaves the records alone.
        const std::vector<int16_t> event_nos = h.event_numbers(0, c.events);
        const d5813_mix_table* mix = &h.mix();
        const int32_t events = c.events;
        // Null entry and wavelength arrays leave the numbers as the only output, so the comparison
        // is between the two ways of matching and not the copying around them.
        add("lib/" + name, extracting(h, shape, [events](Outputs& o) {
                dg_GetEventTable(2, 0, events, nullptr, o.numbers.data(), nullptr);
            }));
        add("nested/" + name, extracting(h, shape, [mix, event_nos, events](Outputs& o) {
                nested_trace_mix(mix, 0, event_nos.data(), events, o.numbers.data());
            }));
    }
}

}  // namespace

// Nothing is timed here; the calls only register, and their order is the order of the report.
void register_families(Host& h) {
    register_records(h);
    register_accessors(h);
    register_distance(h);
    register_wavegraph(h);
    register_mix_and_search(h);
    register_extracts(h);
    register_trace_mix_against_nested(h);
}

}  // namespace d5813_bench
