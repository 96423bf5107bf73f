// Six threads in the library at once, each keeping to data no other thread
// writes: four register their own slot's unlinked record again and again
// and work on it and on their own two search work areas (registration
// compares every slot's record while the others register theirs), one runs
// the event extracts over tables nobody writes, one computes the graph
// scale from a data range nobody writes. Any shared mutable state the
// library kept behind these calls would show under ThreadSanitizer as a race
// (TSAN_OPTIONS=halt_on_error=1 stops at it), and as a wrong result here.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data5813.h"
#include "support/field_table.h"

#if defined(__SANITIZE_THREAD__)
#define D5813_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define D5813_UNDER_TSAN 1
#endif
#endif
#if !defined(D5813_UNDER_TSAN)
#error "the thread check means something only under -fsanitize=thread (preset tsan)"
#endif

namespace {

constexpr int kSlots = 4;
constexpr int kIterations = 10000;

struct DistanceVector {
    int32_t ior;
    int32_t t;
    int32_t unit;
    uint64_t bits;
};
constexpr DistanceVector kDistance[] = {
#include "vectors/distance.inc"
};

struct GraphScaleVector {
    uint64_t max;
    uint64_t min;
    uint64_t step;
    uint64_t lower;
};
constexpr GraphScaleVector kGraphScale[] = {
#include "vectors/graph_scale.inc"
};

struct WavelengthVector {
    int32_t kind;
    uint64_t wavelength;
    int32_t position;
};
constexpr WavelengthVector kWavelength[] = {
#include "vectors/wavelength.inc"
};

uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double real_of(uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// What one thread saw go wrong; read only after the thread has ended.
struct Outcome {
    const char* name = "";
    long failures = 0;
    std::string first;

    void expect(bool ok, const char* what, long at) {
        if (ok) return;
        if (failures++ == 0) first = std::string(what) + " (at " + std::to_string(at) + ")";
    }
};

// --- Fixed data, set up before the threads start and never written after ---

// mcond_wavelen of each slot: read by the extracts and by the slot's own
// thread, written by nobody during the run.
constexpr int32_t kWavelen[kSlots] = {1310, 1383, 1550, 1625};

// A small mix table, (trace_no, event_no, mix_no): in slot 1 event 2 has no
// mix entry and event 3 two, of which the later decides.
constexpr d5813_mix_entry kMix[] = {{0, 1, 1}, {1, 1, 1}, {1, 3, 2}, {1, 3, 5}};
constexpr int kCurrent = 1;  // dw_current

struct Records {
    std::unique_ptr<d5813_trace_record> rec[kSlots];

    Records() {
        for (auto& r : rec) r = std::make_unique<d5813_trace_record>();
    }
    d5813_event_entry& entry(int slot, int n) { return rec[slot]->eventtbl[n - 1]; }
};

void set_up(Records& r) {
    d_ini_commem();
    for (int s = 0; s < kSlots; ++s) {
        d_SetAddr5813(s, r.rec[s].get(), nullptr, nullptr);
        r.rec[s]->linked_cond = 0;
        r.rec[s]->mcond_wavelen = kWavelen[s];
        // Entries 1..3 hold their own numbers, the rest of each entry a
        // pattern of its slot and position.
        for (int n = 1; n <= 3; ++n) {
            d5813_event_entry& e = r.entry(s, n);
            e.event_no = static_cast<int16_t>(n);
            for (std::size_t b = 0; b < sizeof e.data; ++b) {
                e.data[b] = static_cast<uint8_t>(s * 64 + n * 16 + b);
            }
        }
    }
    auto* mix = static_cast<d5813_mix_table*>(d_mixeventtable());
    mix->mix_count = static_cast<int16_t>(std::size(kMix));
    for (std::size_t j = 0; j < std::size(kMix); ++j) mix->entry[j] = kMix[j];
    d2_dw_current(kCurrent, 1);
}

// --- The four slot threads --------------------------------------------------------

using Field32 = int32_t(D5813_CALL*)(d5813_arg16, int32_t, d5813_arg16);
using Field16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16, d5813_arg16);

// The field accessors of the export table, by width; mcond_wavelen is left
// out of the plain 32-bit ones: the extract thread reads it.
#define D5813_THREAD_ACCESSOR32(key, field, offset, bytes, linked) \
    d5813_fields::only<Field32>(&key),
#define D5813_THREAD_ACCESSOR16(key, field, offset, bytes, linked) \
    d5813_fields::only<Field16>(&key),
const Field32 kAccessors32[] = {D5813_FIELD_ACCESSORS(D5813_THREAD_ACCESSOR32)};
const Field16 kAccessors16[] = {D5813_FIELD_ACCESSORS(D5813_THREAD_ACCESSOR16)};
#undef D5813_THREAD_ACCESSOR32
#undef D5813_THREAD_ACCESSOR16

template <typename F>
std::vector<F> functions(const std::vector<d5813_fields::Bound<F>>& rows, const char* but = "") {
    std::vector<F> out;
    for (const auto& r : rows) {
        if (std::string_view(r.field) != but) out.push_back(r.fn);
    }
    return out;
}
const std::vector<Field32> kFields32 =
    functions(d5813_fields::select(kAccessors32, 0), "mcond_wavelen");
const std::vector<Field32> kLinked = functions(d5813_fields::select(kAccessors32, 1));
const std::vector<Field16> kFields16 = functions(d5813_fields::select(kAccessors16, -1));

int32_t value_of(int slot, long iteration, int field) {
    return static_cast<int32_t>(static_cast<uint32_t>(slot) << 28 ^
                                static_cast<uint32_t>(iteration) * 2654435761u ^
                                static_cast<uint32_t>(field) * 40503u);
}

// The last values a slot thread wrote into its record's linked fields.
int32_t last_linked(int slot, int field) { return value_of(slot, kIterations - 1, field) ^ 0x5a5a; }

constexpr int kAreaWords = D5813_SEARCH_AREA_WORDS;

uint32_t area_word(int slot, long iteration, int word) {
    return static_cast<uint32_t>(slot * 1000003 + iteration * 7919 + word);
}

// The log and lin arrays of each slot, two of each, registered in turn.
struct Arrays {
    uint16_t log[2][8];
    uint16_t lin[2][8];
};

// The host registers its slot again, as it does after every new measurement:
// each registration compares every other slot's record with its own while
// the other threads register theirs.
void register_again(int slot, d5813_trace_record* record, Arrays& arrays, Outcome& out, long i) {
    const int k = static_cast<int>(i % 2);
    void* log = arrays.log[k];
    void* lin = arrays.lin[k];
    out.expect(d_SetAddr5813(slot, record, log, lin) == record, "registration returns the record",
               i);
    out.expect(d_comdata(slot) == record && d_eventtbl(slot) == &record->eventtbl[0],
               "addresses of the record registered again", i);
    out.expect(d_logdata(slot) == log && d_lindata(slot) == lin, "array addresses registered again",
               i);
    out.expect(record->logdata == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(log)) &&
                   record->lindata == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lin)),
               "record fields of the arrays", i);
}

void slot_thread(int slot, d5813_trace_record* record, Arrays& arrays, Outcome& out,
                 std::latch& start) {
    const int own_area = 20 + 2 * slot;  // and own_area + 1
    start.arrive_and_wait();
    for (long i = 0; i < kIterations; ++i) {
        register_again(slot, record, arrays, out, i);
        int k = 0;
        for (Field32 f : kFields32) {
            const int32_t v = value_of(slot, i, k++);
            out.expect(f(slot, v, 1) == slot, "32-bit write returns the slot", i);
            out.expect(f(slot, 0, 0) == v, "32-bit field reads back", i);
        }
        for (Field16 f : kFields16) {
            const int32_t v = value_of(slot, i, k++);
            out.expect(f(slot, v, 1) == slot, "16-bit write returns the slot", i);
            out.expect(f(slot, 0, 0) == static_cast<int16_t>(v), "16-bit field reads back", i);
        }
        const int16_t selection = static_cast<int16_t>(i % 1000);
        d2_aut_eventsel(slot, selection, 1);
        out.expect(d2_aut_eventsel(slot, 0, 0) == selection, "aut_eventsel reads back", i);
        out.expect(d2_mcond_wavelen(slot, 0, 0) == kWavelen[slot], "mcond_wavelen unchanged", i);

        // linked_cond is 0: each write stays in this slot's record.
        for (int f = 0; f < static_cast<int>(kLinked.size()); ++f) {
            const int32_t v = value_of(slot, i, f) ^ 0x5a5a;
            out.expect(kLinked[f](slot, v, 1) == slot, "linked write returns the slot", i);
            out.expect(kLinked[f](slot, 0, 0) == v, "linked field reads back", i);
        }

        uint8_t in[D5813_AUTODATA_SIZE], back[D5813_AUTODATA_SIZE] = {};
        for (int b = 0; b < D5813_AUTODATA_SIZE; ++b) in[b] = static_cast<uint8_t>(i + b + slot);
        d2_autodata(slot, in, 1);
        d2_autodata(slot, back, 0);
        out.expect(std::memcmp(in, back, sizeof in) == 0, "autodata reads back", i);

        // The host writes ior directly; the extracts never read it.
        const DistanceVector& v = kDistance[(i * kSlots + slot) % std::size(kDistance)];
        record->ior = v.ior;
        out.expect(bits_of(d_distiorap(slot, v.t, v.unit)) == v.bits, "d_distiorap vector", i);
        if (v.unit == 5) out.expect(bits_of(d_disior(slot, v.t)) == v.bits, "d_disior vector", i);

        auto* from = static_cast<uint32_t*>(d_autowork(own_area));
        for (int w = 0; w < kAreaWords; ++w) from[w] = area_word(slot, i, w);
        out.expect(d_SearworkCopy5813(own_area + 1, own_area) == own_area + 1,
                   "work copy returns dst", i);
        const auto* to = static_cast<const uint32_t*>(d_autowork(own_area + 1));
        bool same = true;
        for (int w = 0; w < kAreaWords; ++w) {
            same = same && to[w] == area_word(slot, i, w) && from[w] == area_word(slot, i, w);
        }
        out.expect(same, "work area copied and source unchanged", i);
        out.expect(d_comdata(slot) == record, "slot still holds its record", i);
    }
}

// --- The extract thread -------------------------------------------------------------

// One extract and what the tables above make of it.
struct Extract {
    int32_t mode;
    int32_t start;
    int32_t count;
    struct Element {
        int slot;
        int entry;
        int16_t number;  // -1: the caller's value stays
    } element[3];
};

// Trace mode, mixed mode, and trace-mix mode as 2, -1 and 65536 (all the same
// mode).
constexpr Extract kExtracts[] = {
    {0, 1, 2, {{1, 2, 2}, {1, 3, 3}, {}}},
    {1, 0, 3, {{0, 1, 1}, {1, 1, 1}, {1, 3, 2}}},
    {2, 0, 3, {{1, 1, 1}, {1, 2, -1}, {1, 3, 5}}},
    {-1, 0, 3, {{1, 1, 1}, {1, 2, -1}, {1, 3, 5}}},
    {65536, 0, 3, {{1, 1, 1}, {1, 2, -1}, {1, 3, 5}}},
};

void extract_thread(Records& r, Outcome& out, std::latch& start) {
    start.arrive_and_wait();
    for (long i = 0; i < kIterations; ++i) {
        for (const Extract& x : kExtracts) {
            void* addresses[3] = {};
            d5813_event_entry copies[3] = {};
            int16_t numbers[3] = {-1, -1, -1}, numbers2[3] = {-1, -1, -1};
            int32_t wavelens[3] = {}, wavelens2[3] = {};
            out.expect(
                dg_GetEventTable(x.mode, x.start, x.count, addresses, numbers, wavelens) == 0,
                "dg_GetEventTable returns 0", i);
            out.expect(
                dg_GetEventTable2(x.mode, x.start, x.count, copies, numbers2, wavelens2) == 0,
                "dg_GetEventTable2 returns 0", i);
            for (int e = 0; e < x.count; ++e) {
                const Extract::Element& want = x.element[e];
                const d5813_event_entry& entry = r.entry(want.slot, want.entry);
                out.expect(addresses[e] == &entry, "extract entry address", i);
                out.expect(std::memcmp(&copies[e], &entry, sizeof entry) == 0, "extract entry copy",
                           i);
                out.expect(numbers[e] == want.number && numbers2[e] == want.number,
                           "extract number", i);
                out.expect(
                    wavelens[e] == kWavelen[want.slot] && wavelens2[e] == kWavelen[want.slot],
                    "extract wavelength", i);
            }
        }
        out.expect(d2_Mixeventnum() == static_cast<int16_t>(std::size(kMix)), "mix_count", i);
        out.expect(d_mixmixno(3) == 5 && d_mixtracenum(2) == 1 && d_mixeventnum(2) == 3,
                   "mix entry fields", i);
    }
}

// --- The graph-scale thread -----------------------------------------------------------

// A row whose first lower bound falls short, so both passes of the scale run.
const GraphScaleVector* two_pass_row() {
    for (const GraphScaleVector& v : kGraphScale) {
        if (v.max == bits_of(9.7) && v.min == bits_of(4.9)) return &v;
    }
    return nullptr;
}

void graph_thread(const GraphScaleVector& scale, Outcome& out, std::latch& start) {
    start.arrive_and_wait();
    for (long i = 0; i < kIterations; ++i) {
        double step = 0, lower = 0, step2 = 0, lower2 = 0;
        dg_cdCalcGraphScale(&step, &lower);
        dg_saCalcGraphScale(&step2, &lower2);
        out.expect(bits_of(step) == scale.step && bits_of(lower) == scale.lower,
                   "dg_cdCalcGraphScale vector", i);
        out.expect(bits_of(step2) == scale.step && bits_of(lower2) == scale.lower,
                   "dg_saCalcGraphScale vector", i);
        double max = 0, min = 0;
        dg_cdMaxMin(&max, &min, 0);
        out.expect(bits_of(max) == scale.max && bits_of(min) == scale.min, "data range unchanged",
                   i);

        // The axis conversions keep nothing at all.
        for (int k = 0; k < 4; ++k) {
            const WavelengthVector& w = kWavelength[(i * 4 + k) % std::size(kWavelength)];
            if (w.kind == 0) {
                out.expect(dg_WavelenToPosition(real_of(w.wavelength)) == w.position,
                           "dg_WavelenToPosition vector", i);
            } else {
                out.expect(bits_of(dg_PositionToWavelen(w.position)) == w.wavelength,
                           "dg_PositionToWavelen vector", i);
            }
        }
    }
}

}  // namespace

int main() {
    const GraphScaleVector* scale = two_pass_row();
    if (!scale) {
        std::fprintf(stderr, "thread_check: no graph-scale vector for 9.7 and 4.9\n");
        return 1;
    }

    Records records;
    set_up(records);
    double max = real_of(scale->max), min = real_of(scale->min);
    dg_cdMaxMin(&max, &min, 1);

    Outcome outcomes[kSlots + 2];
    Arrays arrays[kSlots];
    std::latch start(kSlots + 2);
    std::vector<std::thread> threads;
    for (int s = 0; s < kSlots; ++s) {
        outcomes[s].name = "slot";
        threads.emplace_back(slot_thread, s, records.rec[s].get(), std::ref(arrays[s]),
                             std::ref(outcomes[s]), std::ref(start));
    }
    outcomes[kSlots].name = "extracts";
    threads.emplace_back(extract_thread, std::ref(records), std::ref(outcomes[kSlots]),
                         std::ref(start));
    outcomes[kSlots + 1].name = "graph scale";
    threads.emplace_back(graph_thread, std::cref(*scale), std::ref(outcomes[kSlots + 1]),
                         std::ref(start));
    for (std::thread& t : threads) t.join();

    // No write strayed into another slot's record: each holds its own
    // thread's last linked values, and the event tables are as set up.
    Outcome after;
    after.name = "after the run";
    for (int s = 0; s < kSlots; ++s) {
        for (int f = 0; f < static_cast<int>(std::size(kLinked)); ++f) {
            after.expect(kLinked[f](s, 0, 0) == last_linked(s, f), "linked field of its own slot",
                         s);
        }
        after.expect(records.entry(s, 2).event_no == 2, "event table unchanged", s);
    }

    int failed = 0;
    for (const Outcome* o : {&outcomes[0], &outcomes[1], &outcomes[2], &outcomes[3], &outcomes[4],
                             &outcomes[5], &after}) {
        if (o->failures == 0) continue;
        std::fprintf(stderr, "thread_check: %s: %ld wrong results, first: %s\n", o->name,
                     o->failures, o->first.c_str());
        ++failed;
    }
    if (failed) return 1;
    std::printf("thread_check: %d threads x %d iterations, all results right\n", kSlots + 2,
                kIterations);
    return 0;
}
