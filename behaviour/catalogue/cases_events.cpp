// The mixed event table, its accessors and the two event extracts in their
// three modes, as addresses and as 152-byte copies.
#include <cstdlib>
#include <vector>

#include "catalogue/families.h"

namespace d5813_conform {
namespace {

constexpr int16_t kFill = -21846;  // 0xaaaa: what the caller left in numbers
constexpr int32_t kWaveFill = 0x55555555;
constexpr int kMixCapacity = 32768;
constexpr int kEvents = 166;

unsigned char* mix_table(Ctx& c) { return static_cast<unsigned char*>(c.api.d_mixeventtable()); }

void set_mix_count(Ctx& c, int16_t n) { std::memcpy(mix_table(c), &n, 2); }

void set_mix(Ctx& c, int i, int16_t trace, int16_t event, int16_t mix_no) {
    const int16_t e[3] = {trace, event, mix_no};
    std::memcpy(mix_table(c) + 2 + 6 * i, e, 6);
}

// Event entries 1..166 of every record numbered by position, the rest of
// each entry a pattern of its own; wavelengths W0..W3.
void number_events(Ctx& c) {
    for (int s = 0; s < 4; ++s) {
        c.host.set<int32_t>(s, off::mcond_wavelen, 1310 + 100 * s);
        for (int n = 1; n <= 166; ++n) {
            unsigned char* e = c.host.record(s) + off::event(n);
            for (int b = 2; b < 152; ++b) e[b] = static_cast<unsigned char>(s * 37 + n * 11 + b);
            c.host.set<int16_t>(s, off::event(n), static_cast<int16_t>(n));
        }
    }
}

struct Want {
    int slot;  // record whose event entry the element is
    int entry;
    int16_t number;  // kFill: left as the caller filled it
};

// Runs both extracts with guarded caller arrays of `size` elements and
// checks elements 0..want.size()-1 and that the rest keep their fills.
void extract(Ctx& c, int32_t mode, int32_t start, int32_t count, const std::vector<Want>& want,
             std::size_t size) {
    for (int copy = 0; copy < 2; ++copy) {
        const char* name = copy ? "dg_GetEventTable2" : "dg_GetEventTable";
        const std::size_t esize = copy ? 152 : sizeof(void*);
        auto* entries = static_cast<unsigned char*>(c.host.array(size * esize + 1)) + 1;
        auto* numbers = static_cast<int16_t*>(c.host.array(size * 2));
        auto* wavelens = static_cast<int32_t*>(c.host.array(size * 4));
        std::memset(entries, 0xee, size * esize);
        for (std::size_t i = 0; i < size; ++i) {
            numbers[i] = kFill;
            wavelens[i] = kWaveFill;
        }
        const std::string what = call(name, mode, start, count, entries, numbers, wavelens);
        const int32_t r =
            copy ? c.api.dg_GetEventTable2(mode, start, count, entries, numbers, wavelens)
                 : c.api.dg_GetEventTable(mode, start, count, reinterpret_cast<void**>(entries),
                                          numbers, wavelens);
        if (!c.eq(what, r, 0)) return;
        for (std::size_t i = 0; i < size; ++i) {
            const std::string el = what + ": element " + std::to_string(i);
            if (i < want.size()) {
                const Want& w = want[i];
                const unsigned char* e = c.host.record(w.slot) + off::event(w.entry);
                if (copy) {
                    if (!c.same_bytes(el + " of entries", entries + 152 * i, e, 152)) return;
                } else {
                    void* got;
                    std::memcpy(&got, entries + esize * i, sizeof got);
                    if (!c.same_address(el + " of entries", got, e)) return;
                }
                if (!c.eq(el + " of numbers", numbers[i], w.number)) return;
                if (!c.eq(el + " of wavelens", wavelens[i], 1310 + 100 * w.slot)) return;
            } else {
                static const unsigned char fill[152] = {
#define D5813_EE8 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee
                    D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8,
                    D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8,
                    D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8, D5813_EE8};
#undef D5813_EE8
                if (!c.same_bytes(el + " of entries (not to be written)", entries + esize * i, fill,
                                  esize))
                    return;
                if (!c.eq(el + " of numbers (not to be written)", numbers[i], kFill)) return;
                if (!c.eq(el + " of wavelens (not to be written)", wavelens[i], kWaveFill)) return;
            }
        }
    }
}

#define D5813_NEED_EVENTS(c)          \
    D5813_NEED(c, dg_GetEventTable);  \
    D5813_NEED(c, dg_GetEventTable2); \
    D5813_NEED(c, d_mixeventtable);   \
    D5813_NEED(c, d2_dw_current);     \
    number_events(c)

// Slot 1 current; (0,1,1) (1,1,1) (1,3,2) (1,3,5).
void worked_example(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(1, 1);
    set_mix_count(c, 4);
    set_mix(c, 0, 0, 1, 1);
    set_mix(c, 1, 1, 1, 1);
    set_mix(c, 2, 1, 3, 2);
    set_mix(c, 3, 1, 3, 5);
    extract(c, 0, 1, 2, {{1, 2, 2}, {1, 3, 3}}, 4);
    extract(c, 1, 0, 3, {{0, 1, 1}, {1, 1, 1}, {1, 3, 2}}, 5);
    extract(c, 2, 0, 3, {{1, 1, 1}, {1, 2, kFill}, {1, 3, 5}}, 5);
}

void modes(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(2, 1);
    set_mix_count(c, 2);
    set_mix(c, 0, 2, 4, 40);
    set_mix(c, 1, 2, 5, 50);
    // Every mode but 0 and 1, all 32 bits of it, is the trace-mix mode.
    for (int32_t mode : {2, -1, 65536, 65537, INT32_MIN}) {
        extract(c, mode, 3, 3, {{2, 4, 40}, {2, 5, 50}, {2, 6, kFill}}, 4);
    }
    extract(c, 0, 3, 2, {{2, 4, 4}, {2, 5, 5}}, 3);
    // The trace mode gives the event_no stored in the entry.
    c.host.set<int16_t>(2, off::event(4), 99);
    extract(c, 0, 3, 1, {{2, 4, 99}}, 2);
}

void count_zero_or_negative(Ctx& c) {
    D5813_NEED_EVENTS(c);
    set_mix_count(c, 1);
    set_mix(c, 0, 0, 1, 1);
    for (int32_t mode : {0, 1, 2}) {
        for (int32_t count : {0, -1, INT32_MIN}) extract(c, mode, 0, count, {}, 3);
    }
}

void null_arrays(Ctx& c) {
    D5813_NEED_EVENTS(c);
    set_mix_count(c, 1);
    set_mix(c, 0, 0, 1, 1);
    for (int32_t mode : {0, 1, 2}) {
        c.eq(call("dg_GetEventTable", mode, 0, 5, nullptr, nullptr, nullptr),
             c.api.dg_GetEventTable(mode, 0, 5, nullptr, nullptr, nullptr), 0);
        c.eq(call("dg_GetEventTable2", mode, 0, 5, nullptr, nullptr, nullptr),
             c.api.dg_GetEventTable2(mode, 0, 5, nullptr, nullptr, nullptr), 0);
        // Each array may be null alone.
        int16_t numbers[2] = {kFill, kFill};
        int32_t wavelens[2] = {0, 0};
        void* entries[2] = {};
        c.api.dg_GetEventTable(mode, 0, 2, nullptr, numbers, wavelens);
        c.eq(call("dg_GetEventTable", mode, 0, 2, nullptr, numbers, wavelens) + ": wavelens[0]",
             wavelens[0], 1310);
        c.api.dg_GetEventTable(mode, 0, 1, entries, nullptr, nullptr);
        c.same_address(
            call("dg_GetEventTable", mode, 0, 1, entries, nullptr, nullptr) + ": entries[0]",
            entries[0], c.host.record(0) + off::event(1));
    }
}

void first_element_is_the_table_start(Ctx& c) {
    D5813_NEED_EVENTS(c);
    D5813_NEED(c, d_eventtbl);
    for (int s = 0; s < 4; ++s) {
        c.api.d2_dw_current(s, 1);
        void* e = nullptr;
        c.api.dg_GetEventTable(0, 0, 1, &e, nullptr, nullptr);
        c.same_address(call("dg_GetEventTable", 0, 0, 1, &e, nullptr, nullptr) +
                           " against d_eventtbl(" + std::to_string(s) + ")",
                       e, c.api.d_eventtbl(s));
        // Mix entry (s, 1, m) is the same entry.
        set_mix(c, 0, static_cast<int16_t>(s), 1, static_cast<int16_t>(70 + s));
        c.api.dg_GetEventTable(1, 0, 1, &e, nullptr, nullptr);
        c.same_address(call("dg_GetEventTable", 1, 0, 1, &e, nullptr, nullptr) +
                           " against d_eventtbl(" + std::to_string(s) + ")",
                       e, c.api.d_eventtbl(s));
    }
    extract(c, 1, 0, 1, {{3, 1, 73}}, 1);
}

void mixed_mode_entries(Ctx& c) {
    D5813_NEED_EVENTS(c);
    // The count is not consulted; each element takes its own slot.
    set_mix_count(c, 0);
    set_mix(c, 10, 3, 166, 1);
    set_mix(c, 11, 0, 2, -5);
    set_mix(c, 12, 2, 9, 32767);
    set_mix(c, 13, 1, 1, -32768);
    extract(c, 1, 10, 4, {{3, 166, 1}, {0, 2, -5}, {2, 9, 32767}, {1, 1, -32768}}, 5);
    // By position: entry 2 whatever event_no it holds.
    c.host.set<int16_t>(0, off::event(2), 7);
    extract(c, 1, 11, 1, {{0, 2, -5}}, 1);
    // The last mix entry of the table.
    set_mix(c, 32767, 1, 3, 3);
    extract(c, 1, 32767, 1, {{1, 3, 3}}, 1);
}

void trace_mix_numbers(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(1, 1);
    // The last match of the current slot decides; other slots' entries and
    // entries past mix_count are not matches.
    set_mix_count(c, 8);
    set_mix(c, 0, 1, 5, 10);
    set_mix(c, 1, 1, 6, 60);
    set_mix(c, 2, 1, 5, 20);
    set_mix(c, 3, 0, 6, 61);
    set_mix(c, 4, 1, 5, 30);
    set_mix(c, 5, 3, 5, 31);
    set_mix(c, 6, 1, 7, 70);
    set_mix(c, 7, 2, 5, 32);
    set_mix(c, 8, 1, 5, 99);
    extract(c, 2, 4, 4, {{1, 5, 30}, {1, 6, 60}, {1, 7, 70}, {1, 8, kFill}}, 5);
    // Matching goes by the event_no stored in the entry.
    c.host.set<int16_t>(1, off::event(8), 6);
    extract(c, 2, 7, 1, {{1, 8, 60}}, 1);
    // No mix entries: numbers untouched, entries and wavelens written.
    for (int16_t n : {int16_t{0}, int16_t{-3}}) {
        set_mix_count(c, n);
        extract(c, 2, 4, 2, {{1, 5, kFill}, {1, 6, kFill}}, 2);
    }
}

// A run whose event numbers span thousands of values, sixteen of them, with
// one mix entry of the current slot for an event outside the run: every
// element gets its own last match, and a second extract after the table
// changed keeps nothing of the first.
void trace_mix_wide_run(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(0, 1);
    const int16_t events[16] = {15,   315,  709,  949,  1204, 1504, 1883, 2108,
                                2408, 2817, 3042, 3312, 3612, 3976, 4216, 4501};
    std::vector<Want> want;
    for (int k = 0; k < 16; ++k) {
        c.host.set<int16_t>(0, off::event(k + 1), events[k]);
        set_mix(c, k, 0, events[k], static_cast<int16_t>(100 + k));
        want.push_back({0, k + 1, static_cast<int16_t>(k == 3 ? 200 : 100 + k)});
    }
    set_mix(c, 16, 0, 3000, 55);       // an event outside the run
    set_mix(c, 17, 1, events[2], 77);  // another slot
    set_mix(c, 18, 0, events[3], 200);
    set_mix_count(c, 19);
    extract(c, 2, 0, 16, want, 17);
    // Event 15 loses its match, and the last entry drops out of the count.
    set_mix(c, 0, 2, events[0], 9);
    set_mix_count(c, 17);
    want[0].number = kFill;
    want[3].number = 103;
    extract(c, 2, 0, 16, want, 17);
}

// Runs whose event numbers reach the ends of int16, in either order: the
// run's lowest and highest numbers are both found, whichever end they lie at.
void trace_mix_numbers_at_the_ends(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(0, 1);
    const std::vector<std::vector<int16_t>> runs = {{5, INT16_MAX},
                                                    {INT16_MAX, 5},
                                                    {INT16_MIN, 12},
                                                    {12, INT16_MIN},
                                                    {INT16_MIN, INT16_MAX},
                                                    {INT16_MAX, INT16_MAX - 3, INT16_MAX - 1},
                                                    {INT16_MIN + 2, INT16_MIN}};
    for (const auto& run : runs) {
        std::vector<Want> want;
        for (std::size_t k = 0; k < run.size(); ++k) {
            const int n = static_cast<int>(k);
            c.host.set<int16_t>(0, off::event(n + 1), run[k]);
            set_mix(c, n, 0, run[k], static_cast<int16_t>(300 + n));
            want.push_back({0, n + 1, static_cast<int16_t>(300 + n)});
        }
        set_mix_count(c, static_cast<int16_t>(run.size()));
        extract(c, 2, 0, static_cast<int32_t>(run.size()), want, run.size() + 1);
    }
    number_events(c);
}

// Event numbers spanning exactly 1024 values, then 1025: the widest run of
// the table by event number and the narrowest past it give the same matches.
// Entries of another slot and of events outside the run match nothing.
void trace_mix_span_1024(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(2, 1);
    const int16_t events[4] = {100, 600, 1123, 1124};
    for (int k = 0; k < 4; ++k) c.host.set<int16_t>(2, off::event(k + 1), events[k]);
    set_mix(c, 0, 2, 100, 7);
    set_mix(c, 1, 0, 600, 9);
    set_mix(c, 2, 2, 1123, 8);
    set_mix(c, 3, 2, 1124, 10);
    set_mix(c, 4, 2, 99, 11);
    set_mix_count(c, 5);
    extract(c, 2, 0, 3, {{2, 1, 7}, {2, 2, kFill}, {2, 3, 8}}, 3);
    extract(c, 2, 0, 4, {{2, 1, 7}, {2, 2, kFill}, {2, 3, 8}, {2, 4, 10}}, 4);
}

// A numbers array may lie over the mixed event table itself: the matches are
// those of the table as it was when the extract began, each written once.
void trace_mix_numbers_over_the_table(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(0, 1);
    set_mix_count(c, 2);
    set_mix(c, 0, 0, 1, 5);
    set_mix(c, 1, 0, 2, 7);
    set_mix(c, 2, 3, 3, 3);
    // Element 0 lands on entry 1's mix_no, element 1 on entry 2's trace_no.
    auto* numbers = reinterpret_cast<int16_t*>(mix_table(c) + 2 + 6 + 4);
    auto* entries = static_cast<void**>(c.host.array(2 * sizeof(void*)));
    auto* wavelens = static_cast<int32_t*>(c.host.array(8));
    const std::string what = call("dg_GetEventTable", 2, 0, 2, entries, numbers, wavelens);
    if (!c.eq(what, c.api.dg_GetEventTable(2, 0, 2, entries, numbers, wavelens), 0)) return;
    int16_t got[2];
    std::memcpy(got, numbers, sizeof got);
    c.eq(what + ": element 0 of numbers", got[0], 5);
    c.eq(what + ": element 1 of numbers", got[1], 7);
}

void trace_mix_one_entry(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(3, 1);
    set_mix_count(c, 1);
    set_mix(c, 0, 3, 2, 12);
    extract(c, 2, 0, 3, {{3, 1, kFill}, {3, 2, 12}, {3, 3, kFill}}, 3);
}

void last_entry_of_the_room(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(0, 1);
    extract(c, 0, 163, 3, {{0, 164, 164}, {0, 165, 165}, {0, 166, 166}}, 3);
}

void mix_accessors(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_mixeventtable);
    D5813_NEED(c, d_Deventtbl);
    D5813_NEED(c, d_mixtracenum);
    D5813_NEED(c, d_mixeventnum);
    D5813_NEED(c, d_mixmixno);
    D5813_NEED(c, d2_Mixeventnum);
    unsigned char* t = mix_table(c);
    c.eq("d2_Mixeventnum()", a.d2_Mixeventnum(), 0);
    set_mix_count(c, 321);
    c.eq("d2_Mixeventnum() after the host wrote 321", a.d2_Mixeventnum(), 321);
    for (int i : {0, 1, 5, 32767}) {
        c.same_address(call("d_Deventtbl", i), a.d_Deventtbl(i), t + 2 + 6 * i);
    }
    const int16_t e[3] = {2, 7, 4};
    std::memcpy(a.d_Deventtbl(5), e, 6);
    for (int i : {5, 65541}) {
        c.eq(call("d_mixtracenum", i), a.d_mixtracenum(i), 2);
        c.eq(call("d_mixeventnum", i), a.d_mixeventnum(i), 7);
        c.eq(call("d_mixmixno", i), a.d_mixmixno(i), 4);
    }
    set_mix(c, 32767, -1, -2, -3);
    c.eq(call("d_mixtracenum", 32767), a.d_mixtracenum(32767), -1);
    c.eq(call("d_mixeventnum", 32767), a.d_mixeventnum(32767), -2);
    c.eq(call("d_mixmixno", 32767), a.d_mixmixno(32767), -3);
    // Entries past mix_count read as they stand.
    set_mix_count(c, 1);
    c.eq(call("d_mixmixno", 5) + " past mix_count", a.d_mixmixno(5), 4);
}

// --- where the literal behaviour faults -------------------------------------

void negative_mix_index(Ctx& c) {
    D5813_NEED(c, d_Deventtbl);
    D5813_NEED(c, d_mixtracenum);
    D5813_NEED(c, d_mixeventnum);
    D5813_NEED(c, d_mixmixno);
    // Literally entry i is 6 x i bytes from entry 0 (i as int16), and the
    // reads take what lies there, or fault where nothing is mapped.
    const auto entry0 = reinterpret_cast<uintptr_t>(c.api.d_Deventtbl(0));
    for (int i : {-1, -32768, 65535}) {
        const uintptr_t at = entry0 + static_cast<uintptr_t>(6 * static_cast<int16_t>(i));
        const auto* lit = reinterpret_cast<const unsigned char*>(at);
        const void* got = c.api.d_Deventtbl(i);
        c.address_or_literal(call("d_Deventtbl", i), got, nullptr, lit);
        const Ctx::LiteralFault literal(c, "mix entries read before the table");
        // Only a library that hands out that address is read there.
        int16_t field[3] = {0, 0, 0};
        if (got == lit && got) std::memcpy(field, lit, sizeof field);
        c.eq_or_literal(call("d_mixtracenum", i), c.api.d_mixtracenum(i), 0, field[0]);
        c.eq_or_literal(call("d_mixeventnum", i), c.api.d_mixeventnum(i), 0, field[1]);
        c.eq_or_literal(call("d_mixmixno", i), c.api.d_mixmixno(i), 0, field[2]);
    }
}

// Elements from 2^31 / 152 on, where on 32-bit targets no array of 152-byte
// copies can reach: their numbers and wavelengths are still written, one at a
// time, in the trace and in the mixed mode. Runs start just below that point,
// so that they cross it, and on it, just past it and well past it, where no
// element of the run can be copied (a loop over the copyable elements must
// then not run at all). The trace modes with and without
// numbers take separate paths.
void elements_past_every_copy(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(3, 1);
    // The last element whose offset fits a 32-bit ptrdiff_t; no array a host
    // can hold reaches it, nor any element after it.
    constexpr int32_t kBoundary = 2147483647 / 152;
    constexpr int32_t kLowest = 20000000;
    constexpr std::size_t kSize = kLowest + 166;
    // Zeroed by the system as touched: only the runs' pages are.
    auto* numbers = static_cast<int16_t*>(std::calloc(kSize, sizeof(int16_t)));
    auto* wavelens = static_cast<int32_t*>(std::calloc(kSize, sizeof(int32_t)));
    if (!numbers || !wavelens) {
        c.skip("no room for arrays of 2^31 / 152 elements");
        std::free(numbers);
        std::free(wavelens);
        return;
    }
    // Mix entry k names event k + 1 of slot 3: in the mixed mode element
    // first + k is mix entry k, in the trace-mix mode event k + 1's number.
    for (int k = 0; k < 166; ++k)
        set_mix(c, k, 3, static_cast<int16_t>(k + 1), static_cast<int16_t>(1000 + k));
    set_mix_count(c, 166);
    struct Mode {
        int32_t mode;
        bool with_numbers;
        int number_base;  // element first + k's number: number_base + k
    };
    const Mode modes[] = {{0, true, 1}, {0, false, 0}, {2, true, 1000}, {1, true, 1000}};
    for (const int32_t first : {kBoundary - 1, kBoundary, kBoundary + 1, 16000000, kLowest}) {
        for (const Mode& m : modes) {
            int16_t* const out = m.with_numbers ? numbers : nullptr;
            const int32_t start = -first;
            // On 32-bit targets no element of a run past the last copyable
            // one is copied: any entries array will do, and none is written.
            void* const entries =
                sizeof(void*) == 4 && first > kBoundary ? c.host.array(152) : nullptr;
            const std::string what =
                call("dg_GetEventTable2", m.mode, start, kSize, entries, out, wavelens);
            if (c.eq(what, c.api.dg_GetEventTable2(m.mode, start, kSize, entries, out, wavelens),
                     0)) {
                c.eq(what + ": element " + std::to_string(first - 1) + " of numbers",
                     numbers[first - 1], 0);
                for (int32_t k = 0; k < 166; ++k) {
                    const std::string el = what + ": element " + std::to_string(first + k);
                    if (!c.eq(el + " of numbers", numbers[first + k],
                              m.with_numbers ? m.number_base + k : 0) ||
                        !c.eq(el + " of wavelens", wavelens[first + k], 1610))
                        break;
                }
            }
            for (int32_t k = 0; k < 166; ++k) {
                numbers[first + k] = 0;
                wavelens[first + k] = 0;
            }
        }
    }
    std::free(numbers);
    std::free(wavelens);
}

// Runs that start further down still, down to INT32_MIN + 1000: on 32-bit
// targets every element of them lies past any array a host can hold (from
// 2^30 for numbers, 2^29 for wavelengths, 2^31 / 152 for entries), so
// nothing is written, in every mode, whatever the arrays given. On 64-bit
// targets those elements lie in arrays of gigabytes.
void runs_past_every_array(Ctx& c) {
    D5813_NEED_EVENTS(c);
    if (sizeof(void*) != 4) {
        c.skip("on 64-bit targets these elements lie in arrays of gigabytes");
        return;
    }
    c.api.d2_dw_current(3, 1);
    for (int k = 0; k < 166; ++k)
        set_mix(c, k, 3, static_cast<int16_t>(k + 1), static_cast<int16_t>(1000 + k));
    set_mix_count(c, 166);
    for (const int32_t start :
         {-(1 << 30) - 1, -(1 << 30) - 1000, -1500000000, -2000000000, INT32_MIN + 1000}) {
        for (int32_t mode : {0, 1, 2}) extract(c, mode, start, INT32_MAX, {}, 3);
    }
}

// An entries array that lies over the record's own event entries, a few
// bytes above or below the entries it receives: each 152-byte element is
// copied as by memmove, in element order, so a copy that runs the wrong way
// through an overlap (front first with the array above its source, back
// first below it) leaves other bytes. The host's memmove on a copy of the
// record gives what the record must hold afterwards.
void entries_over_the_record(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(2, 1);
    constexpr std::size_t kRecord = kRecordBytes;
    constexpr int kCount = 5;
    for (const int shift : {8, 40, 100, -8, -40, -100, 152 + 24, -152 - 24}) {
        number_events(c);
        unsigned char* record = c.host.record(2);
        std::vector<unsigned char> want(record, record + kRecord);
        const std::size_t at = off::event(10) + shift;  // element 0 is entry 10
        for (int i = 0; i < kCount; ++i)
            std::memmove(want.data() + at + 152 * i, want.data() + off::event(10 + i), 152);
        const std::string what = call("dg_GetEventTable2", 0, 9, kCount,
                                      "record + " + std::to_string(at), nullptr, nullptr);
        if (c.eq(what, c.api.dg_GetEventTable2(0, 9, kCount, record + at, nullptr, nullptr), 0))
            c.same_bytes(what + ": the record", record, want.data(), kRecord);
    }
    number_events(c);
}

void trace_modes_outside_the_table(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(1, 1);
    const Ctx::LiteralFault literal(c, "entries outside the record, and arrays past count");
    // start -1 would be entry 0; entries past 166 lie outside the room. The
    // elements that name no entry are skipped.
    for (int32_t mode : {0, 2}) {
        // The trace-mix mode finds no mix entries here: numbers keep the fill.
        const int16_t n165 = mode == 0 ? 165 : kFill, n166 = mode == 0 ? 166 : kFill;
        extract(c, mode, 164, 5, {{1, 165, n165}, {1, 166, n166}}, 5);
        extract(c, mode, -1, 1, {}, 1);
        extract(c, mode, 200, 3, {}, 3);
        extract(c, mode, INT32_MAX, 2, {}, 2);
        extract(c, mode, 165, INT32_MAX, {{1, 166, n166}}, 3);
    }
}

void mixed_mode_outside_the_tables(Ctx& c) {
    D5813_NEED_EVENTS(c);
    D5813_NEED(c, d_SetAddr5813);
    c.api.d_SetAddr5813(3, nullptr, nullptr, nullptr);
    set_mix(c, 0, 4, 1, 1);    // no slot 4
    set_mix(c, 1, -1, 1, 2);   //
    set_mix(c, 2, 3, 1, 3);    // an empty slot
    set_mix(c, 3, 0, 0, 4);    // no event 0
    set_mix(c, 4, 0, 167, 5);  // past the room
    set_mix(c, 5, 0, -2, 6);   //
    set_mix(c, 6, 2, 166, 7);  // listed
    const Ctx::LiteralFault literal(c, "event entries of absent slots and records read");
    extract(c, 1, 6, 1, {{2, 166, 7}}, 1);
    for (int i = 0; i < 6; ++i) extract(c, 1, i, 1, {}, 1);
    extract(c, 1, 32767, 3, {}, 3);
    extract(c, 1, -1, 1, {}, 1);
}

// What lies beside the mixed event table is no mix entry, even where it
// would read as one: the graph selections and mix_count before entry 0, the
// host's sa_matrix after entry 32767.
void mixed_mode_beside_the_table(Ctx& c) {
    D5813_NEED_EVENTS(c);
    D5813_NEED(c, dg_cdSelectGraph);
    D5813_NEED(c, dg_saSelectGraph);
    D5813_NEED(c, dg_saMatrixData);
    c.api.dg_cdSelectGraph(1, 1);
    c.api.dg_saSelectGraph(5, 1);
    set_mix_count(c, 9);
    extract(c, 1, -1, 2, {}, 1);
    const int16_t e[3] = {2, 7, 9};
    std::memcpy(c.api.dg_saMatrixData(), e, sizeof e);
    set_mix(c, 32767, 1, 3, 3);
    extract(c, 1, 32767, 2, {{1, 3, 3}}, 2);
}

// Mixed tables of sizes throughout the capacity, with matches throughout:
// the trace-mix mode takes the last match among all the entries below
// mix_count, however many, and none at or past it; a count of 32768 or more
// is negative as int16 and matches nothing. The mixed mode reads every entry
// by its index, the count aside. Entry i names slot 0 (current) for every
// fifth i, slot 2 otherwise, event 1 + 7 i mod 166 and mix_no i ^ 0x2a5.
void large_mixed_tables(Ctx& c) {
    D5813_NEED_EVENTS(c);
    D5813_NEED(c, d2_Mixeventnum);
    c.api.d2_dw_current(0, 1);
    auto trace_of = [](int i) { return static_cast<int16_t>(i % 5 == 0 ? 0 : 2); };
    auto event_of = [](int i) { return static_cast<int16_t>(1 + 7 * i % 166); };
    auto mix_of = [](int i) { return static_cast<int16_t>(i ^ 0x2a5); };
    for (int i = 0; i < kMixCapacity; ++i) set_mix(c, i, trace_of(i), event_of(i), mix_of(i));
    std::vector<int32_t> counts = {0,     1,     99,    100,   101,   102,   255,        256,
                                   257,   511,   512,   513,   1000,  4095,  4096,       4097,
                                   16384, 32766, 32767, 32768, 32769, 65535, 65536 + 300};
    for (int32_t n = 997; n < kMixCapacity; n += 997) counts.push_back(n);
    for (const int32_t stored : counts) {
        const auto count = static_cast<int16_t>(stored);
        set_mix_count(c, count);
        if (!c.eq("d2_Mixeventnum() after the host wrote " + std::to_string(stored),
                  c.api.d2_Mixeventnum(), count))
            return;
        std::vector<Want> want;
        for (int e = 1; e <= kEvents; ++e) want.push_back({0, e, kFill});
        for (int i = 0; i < count; ++i) {
            if (trace_of(i) == 0)
                want[static_cast<std::size_t>(event_of(i) - 1)].number = mix_of(i);
        }
        extract(c, 2, 0, kEvents, want, kEvents);
    }
    set_mix_count(c, 3);
    for (int32_t start : {98, 99, 100, 254, 255, 256, 16383, 32760}) {
        std::vector<Want> want;
        for (int i = start; i < start + 8; ++i)
            want.push_back({trace_of(i), event_of(i), mix_of(i)});
        extract(c, 1, start, 8, want, 8);
    }
}

// The lowest start: no element reaches entry 1 (mix entry 0), however many
// the count asks for, in every mode.
void run_from_int32_min(Ctx& c) {
    D5813_NEED_EVENTS(c);
    c.api.d2_dw_current(1, 1);
    set_mix_count(c, 2);
    set_mix(c, 0, 1, 1, 5);
    set_mix(c, 1, 1, 2, 6);
    for (int32_t mode : {0, 1, 2}) {
        extract(c, mode, INT32_MIN, 3, {}, 3);
        extract(c, mode, INT32_MIN, INT32_MAX, {}, 3);
        extract(c, mode, INT32_MIN + 1, INT32_MAX, {}, 3);
    }
}

void trace_modes_without_a_current_record(Ctx& c) {
    D5813_NEED_EVENTS(c);
    D5813_NEED(c, d_SetAddr5813);
    c.api.d_SetAddr5813(2, nullptr, nullptr, nullptr);
    set_mix_count(c, 1);
    set_mix(c, 0, 2, 1, 77);
    const Ctx::LiteralFault literal(c, "the current slot's null record read");
    for (int current : {2, 4, -1}) {
        c.api.d2_dw_current(current, 1);
        extract(c, 0, 0, 2, {}, 2);
        extract(c, 2, 0, 2, {}, 2);
    }
}

}  // namespace

void add_event_cases(std::vector<Case>& cases) {
    const char* f = "events";
    cases.push_back({f, "worked example in the three modes", nullptr, false, worked_example});
    cases.push_back({f, "only 0 and 1 are not the trace-mix mode", nullptr, false, modes});
    cases.push_back(
        {f, "count 0 or negative writes nothing", nullptr, false, count_zero_or_negative});
    cases.push_back({f, "null arrays are not written", nullptr, false, null_arrays});
    cases.push_back({f, "the first element is the event table start", nullptr, false,
                     first_element_is_the_table_start});
    cases.push_back({f, "mixed mode reads its own mix entries, count aside", nullptr, false,
                     mixed_mode_entries});
    cases.push_back({f, "trace-mix mode: the last match of the current slot", nullptr, false,
                     trace_mix_numbers});
    cases.push_back({f, "trace-mix mode over event numbers thousands apart", nullptr, false,
                     trace_mix_wide_run});
    cases.push_back(
        {f, "trace-mix mode with a single mix entry", nullptr, false, trace_mix_one_entry});
    cases.push_back({f, "trace-mix numbers written over the mixed event table", nullptr, false,
                     trace_mix_numbers_over_the_table});
    cases.push_back({f, "trace-mix mode over event numbers at the ends of int16", nullptr, false,
                     trace_mix_numbers_at_the_ends});
    cases.push_back({f, "trace-mix mode over event numbers spanning 1024 and 1025 values", nullptr,
                     false, trace_mix_span_1024});
    cases.push_back({f, "event entry 166 is read to the end of its room", nullptr, false,
                     last_entry_of_the_room});
    cases.push_back({f, "mixed event table accessors", nullptr, false, mix_accessors});
    cases.push_back({f, "a negative mix entry index gives 0 or null",
                     "mix entries read before the table", false, negative_mix_index});
    cases.push_back({f, "numbers and wavelengths of elements past 2^31 / 152", nullptr, false,
                     elements_past_every_copy});
    cases.push_back({f, "entries copied over the record's own entries, as by memmove", nullptr,
                     false, entries_over_the_record});
    cases.push_back({f, "runs far below the table on 32-bit targets write nothing", nullptr, false,
                     runs_past_every_array});
    cases.push_back({f, "trace modes skip elements outside the event table",
                     "event entries outside the record, and caller arrays past count", false,
                     trace_modes_outside_the_table});
    cases.push_back({f, "mixed mode skips entries that name no event",
                     "event entries of absent slots and records read", false,
                     mixed_mode_outside_the_tables});
    cases.push_back({f, "mixed mode takes nothing beside the table for an entry",
                     "mix entries read outside the table", false, mixed_mode_beside_the_table});
    cases.push_back({f, "mixed tables of sizes throughout the capacity, matches throughout",
                     nullptr, false, large_mixed_tables});
    cases.push_back(
        {f, "a run from a start of INT32_MIN writes nothing", nullptr, false, run_from_int32_min});
    cases.push_back({f, "trace modes write nothing without a current record",
                     "the null record of an empty current slot is read", false,
                     trace_modes_without_a_current_record});
}

}  // namespace d5813_conform
