// Drives every export in whatever order and with whatever arguments the input
// spells, the way a careless host would: four records hemmed in by
// inaccessible pages, caller arrays of exactly the size each call needs, and
// event tables, the mixed event table and the capability table filled from
// the input.
//
// Input: a run of calls. Each call is an opcode byte followed by its
// arguments, little-endian: 4 bytes for every 32-bit argument place (slots,
// 16-bit values and set flags included, so out-of-range values come through
// whole), 8 bytes of raw bits for a double (NaN payloads and infinities
// included), 1 byte to choose a caller array or a host object (0 chooses
// null). Past the end of the input every read gives 0.
//
// Opcode byte % 87: 0..80 are the exports, opcode = ordinal - 1 in
// src/DATA5813.def; 81..86 are the host's own writes into its memory.
// fuzz/make_corpus.py writes the seeds in this format.
//
// Each input starts from the same state: zeroed records registered in slots
// 0..3, a zeroed capability table registered, the common block and the work
// areas back at zero. A reproducer therefore replays on its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "data5813.h"
#include "support/guarded_memory.h"
#include "support/library_state.h"

namespace {

using d5813_test::Guard;
using d5813_test::GuardedBlock;
using d5813_test::reset_common_fields;
using d5813_test::reset_tables;

constexpr int kSlots = 4;
constexpr int kExports = 81;
constexpr int kHostActions = 6;
constexpr int kOpcodes = kExports + kHostActions;
// Largest count for which caller arrays are allocated; larger counts are
// still passed, with null arrays.
constexpr int32_t kMaxElements = 40000;
constexpr std::size_t kRecordSize = D5813_RECORD_MIN_SIZE;
constexpr std::size_t kAreaBytes = 4 * D5813_SEARCH_AREA_WORDS;
constexpr std::size_t kLogArrayBytes = 64;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_calls: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

int16_t low16(int32_t place) { return static_cast<int16_t>(place); }

// The low 16 bits as a slot index, or -1 outside 0..3.
int slot_index(int32_t place) {
    const int16_t s = low16(place);
    return s >= 0 && s < kSlots ? s : -1;
}

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool more() const { return pos_ < size_; }

    void bytes(void* out, std::size_t n) {
        auto* o = static_cast<uint8_t*>(out);
        const std::size_t have = pos_ < size_ ? std::min(n, size_ - pos_) : 0;
        if (have) std::memcpy(o, data_ + pos_, have);
        std::memset(o + have, 0, n - have);
        pos_ += have;
        if (have < n) pos_ = size_;
    }

    uint8_t u8() { return get<uint8_t>(); }
    uint16_t u16() { return get<uint16_t>(); }
    int16_t i16() { return get<int16_t>(); }
    int32_t i32() { return get<int32_t>(); }
    double f64() { return get<double>(); }

private:
    // The fuzz target runs on little-endian x86-64 only.
    template <typename T>
    T get() {
        T v;
        bytes(&v, sizeof v);
        return v;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A caller array of exactly n elements on the heap, so that ASan sees any
// element the library writes or reads past n; or null.
template <typename T>
class CallerArray {
public:
    // selector 0: null; otherwise every byte of the array is the selector.
    CallerArray(uint8_t selector, std::size_t n) : n_(n) {
        if (selector == 0) return;
        owner_.reset(new T[n]);
        if (n) std::memset(static_cast<void*>(owner_.get()), selector, n * sizeof(T));
    }
    // The array's bytes come from the input (for the calls that read it).
    CallerArray(Input& in, std::size_t n) : CallerArray(in.u8(), n) {
        if (owner_) in.bytes(owner_.get(), n * sizeof(T));
    }

    T* get() const { return owner_.get(); }
    std::size_t size() const { return n_; }

private:
    std::unique_ptr<T[]> owner_;
    std::size_t n_;
};

// Results go here so that no call can be dropped as unused.
volatile uint64_t g_sink;

void sink_int(int64_t v) { g_sink = g_sink + static_cast<uint64_t>(v); }
void sink_ptr(const void* p) { g_sink = g_sink + reinterpret_cast<uintptr_t>(p); }
void sink_real(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    g_sink = g_sink ^ bits;
}

// Reads a block through an address the library handed out and writes it
// back unchanged, as a host walking the block would.
void touch(void* p, std::size_t n) {
    static std::vector<unsigned char> scratch(sizeof(d5813_mix_table));
    if (scratch.size() < n) scratch.resize(n);
    std::memcpy(scratch.data(), p, n);
    std::memcpy(p, scratch.data(), n);
}

struct Registration {
    std::byte* record = nullptr;
    void* logdata = nullptr;
    void* lindata = nullptr;
};

class Host {
public:
    Host() {
        d_ini_commem();
        // Slots 0 and 2 end where an inaccessible page begins, 1 and 3 begin
        // right after one; all are exactly as large as the library may touch.
        for (int s = 0; s < kSlots; ++s) {
            records_[s] = std::make_unique<GuardedBlock>(kRecordSize,
                                                         s % 2 == 0 ? Guard::after : Guard::before);
        }
        for (auto& a : arrays_) a = std::make_unique<GuardedBlock>(kLogArrayBytes, Guard::after);
        capa_ = std::make_unique<GuardedBlock>(sizeof(d5813_capa_table), Guard::after);
    }

    std::byte* record(int i) const { return static_cast<std::byte*>(records_[i]->data()); }
    std::byte* capa() const { return static_cast<std::byte*>(capa_->data()); }

    // 0: null, 1..4: record 0..3.
    std::byte* record_choice(uint8_t selector) const {
        const int k = selector % (kSlots + 1);
        return k == 0 ? nullptr : record(k - 1);
    }
    // 0: null, 1..8: one of the host's data arrays.
    void* array_choice(uint8_t selector) const {
        const int k = selector % (2 * kSlots + 1);
        return k == 0 ? nullptr : arrays_[k - 1]->data();
    }

    const Registration& registered(int slot) const { return reg_[slot]; }

    void register_slot(int32_t slot, std::byte* record, void* logdata, void* lindata) {
        void* result = d_SetAddr5813(slot, record, logdata, lindata);
        const int s = slot_index(slot);
        check(result == (s >= 0 ? static_cast<void*>(record) : nullptr),
              "d_SetAddr5813 returns the record for a valid slot, null otherwise");
        if (s < 0) return;
        reg_[s] = record ? Registration{record, logdata, lindata} : Registration{};
    }

    void reset() {
        for (int s = 0; s < kSlots; ++s) std::memset(record(s), 0, kRecordSize);
        for (int s = 0; s < kSlots; ++s) {
            register_slot(s, record(s), arrays_[2 * s]->data(), arrays_[2 * s + 1]->data());
        }
        std::memset(capa(), 0, sizeof(d5813_capa_table));
        d_SetCapaAddr5813(capa());

        reset_common_fields();
        // The two big tables only change through the host's own writes.
        if (tables_dirty) reset_tables();
        tables_dirty = false;
    }

    bool tables_dirty = true;

private:
    std::unique_ptr<GuardedBlock> records_[kSlots];
    std::unique_ptr<GuardedBlock> arrays_[2 * kSlots];
    std::unique_ptr<GuardedBlock> capa_;
    Registration reg_[kSlots];
};

Host& host() {
    static Host* h = new Host;  // lives for the whole run
    return *h;
}

// --- Checks on what the library hands out -----------------------------------

// A record block's address: the registered record plus the block's offset.
void* record_block(void* got, int32_t slot, std::size_t offset) {
    const int s = slot_index(slot);
    const std::byte* record = s >= 0 ? host().registered(s).record : nullptr;
    check(got == (record ? record + offset : nullptr), "record block address");
    return got;
}

// A data array's address: the one registered, or (as a 32-bit build must)
// what the record's 4-byte field holds now.
void* data_array(void* got, int32_t slot, void* Registration::*field, std::size_t offset) {
    const int s = slot_index(slot);
    if (s < 0 || !host().registered(s).record) {
        check(got == nullptr, "no data array for an empty or invalid slot");
        return got;
    }
    uint32_t held;
    std::memcpy(&held, host().registered(s).record + offset, sizeof held);
    check(got == host().registered(s).*field || reinterpret_cast<uintptr_t>(got) == held,
          "data array address");
    return got;
}

// Every address dg_GetEventTable writes names event entry 1..166 of a
// registered record.
bool is_event_entry(const void* p) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (int s = 0; s < kSlots; ++s) {
        const auto record = reinterpret_cast<uintptr_t>(host().registered(s).record);
        if (!record || at < record + 1024 + D5813_EVENT_ENTRY_SIZE) continue;
        const uintptr_t off = at - record - 1024;
        if (off % D5813_EVENT_ENTRY_SIZE == 0 && off / D5813_EVENT_ENTRY_SIZE <= D5813_MAX_EVENTS) {
            return true;
        }
    }
    return false;
}

void graph_data_block(double* data) {
    if (data) touch(data, sizeof(double) * D5813_GRAPH_POINTS);
}

// --- Calls --------------------------------------------------------------------

using Field32 = int32_t(D5813_CALL*)(d5813_arg16, int32_t, d5813_arg16);
using Field16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16, d5813_arg16);
using Common16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16);
using Address = void*(D5813_CALL*)(d5813_arg16);
using MixField = int16_t(D5813_CALL*)(d5813_arg16);
using KeepReal = double(D5813_CALL*)(double, d5813_arg16);
using GraphScale = void(D5813_CALL*)(double*, double*);
using MaxMin = void(D5813_CALL*)(double*, double*, d5813_arg16);
using GraphData = int16_t(D5813_CALL*)(double**);
using CursorP = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16);

void field32(Input& in, Field32 f) {
    const int32_t slot = in.i32(), value = in.i32(), set = in.i32();
    sink_int(f(slot, value, set));
}
void field16(Input& in, Field16 f) {
    const int32_t slot = in.i32(), value = in.i32(), set = in.i32();
    sink_int(f(slot, value, set));
}
void common16(Input& in, Common16 f) {
    const int32_t value = in.i32(), set = in.i32();
    sink_int(f(value, set));
}
void block(Input& in, Address f, std::size_t offset) {
    const int32_t slot = in.i32();
    sink_ptr(record_block(f(slot), slot, offset));
}
void data_array_call(Input& in, Address f, void* Registration::*field, std::size_t offset) {
    const int32_t slot = in.i32();
    sink_ptr(data_array(f(slot), slot, field, offset));
}
void mix_field(Input& in, MixField f) { sink_int(f(in.i32())); }
void keep_real(Input& in, KeepReal f) {
    const double value = in.f64();
    sink_real(f(value, in.i32()));
}
void graph_scale(Input& in, GraphScale f) {
    CallerArray<double> step(in.u8(), 1), lower(in.u8(), 1);
    f(step.get(), lower.get());
    if (step.get()) sink_real(*step.get());
    if (lower.get()) sink_real(*lower.get());
}
void max_min(Input& in, MaxMin f) {
    CallerArray<double> max(in, 1), min(in, 1);
    f(max.get(), min.get(), in.i32());
    if (max.get()) sink_real(*max.get());
    if (min.get()) sink_real(*min.get());
}
void graph_data(Input& in, GraphData f) {
    CallerArray<double*> out(in.u8(), 1);
    if (out.get()) *out.get() = nullptr;
    sink_int(f(out.get()));
    if (!out.get()) return;
    double* other = nullptr;
    dg_cdGraphData(&other);
    check(*out.get() == other, "one graph data array");
    graph_data_block(*out.get());
}
void cursor_p(Input& in, CursorP f) {
    const int32_t position = in.i32(), set = in.i32();
    sink_int(f(position, set));
}

// The arrays of an event extract: exactly count elements each, or null. A
// count beyond any array the host could hold gets null arrays.
struct ExtractArrays {
    ExtractArrays(Input& in, int32_t count, std::size_t entry_size)
        : n(count > 0 && count <= kMaxElements ? static_cast<std::size_t>(count) : 0),
          entries(selector(in, count), n * entry_size),
          numbers(selector(in, count), n),
          wavelens(selector(in, count), n) {}

    static uint8_t selector(Input& in, int32_t count) {
        const uint8_t s = in.u8();
        return count > kMaxElements ? 0 : s;
    }

    std::size_t n;
    CallerArray<unsigned char> entries;
    CallerArray<int16_t> numbers;
    CallerArray<int32_t> wavelens;
};

void get_event_table(Input& in) {
    const int32_t mode = in.i32(), start = in.i32(), count = in.i32();
    ExtractArrays a(in, count, sizeof(void*));
    auto* entries = reinterpret_cast<void**>(a.entries.get());
    if (entries) {
        for (std::size_t i = 0; i < a.n; ++i) entries[i] = nullptr;
    }
    check(dg_GetEventTable(mode, start, count, entries, a.numbers.get(), a.wavelens.get()) == 0,
          "dg_GetEventTable returns 0");
    if (!entries) return;
    for (std::size_t i = 0; i < a.n; ++i) {
        if (!entries[i]) continue;
        check(is_event_entry(entries[i]), "dg_GetEventTable hands out event entries only");
        unsigned char copy[D5813_EVENT_ENTRY_SIZE];
        std::memcpy(copy, entries[i], sizeof copy);
        sink_int(copy[0]);
    }
}

// The copies must be the very entries whose addresses dg_GetEventTable gives
// for the same arguments, and the other two arrays must come out the same.
void get_event_table2(Input& in) {
    const int32_t mode = in.i32(), start = in.i32(), count = in.i32();
    ExtractArrays a(in, count, D5813_EVENT_ENTRY_SIZE);
    CallerArray<int16_t> numbers(a.numbers.get() ? 1 : 0, a.n);
    CallerArray<int32_t> wavelens(a.wavelens.get() ? 1 : 0, a.n);
    if (numbers.get()) std::memcpy(numbers.get(), a.numbers.get(), 2 * a.n);
    if (wavelens.get()) std::memcpy(wavelens.get(), a.wavelens.get(), 4 * a.n);
    // Every byte of a fresh caller array is the same.
    const unsigned char untouched = a.entries.get() && a.n ? a.entries.get()[0] : 0;

    check(dg_GetEventTable2(mode, start, count, a.entries.get(), a.numbers.get(),
                            a.wavelens.get()) == 0,
          "dg_GetEventTable2 returns 0");
    if (a.n == 0) return;
    std::vector<void*> addresses(a.n, nullptr);
    dg_GetEventTable(mode, start, count, addresses.data(), numbers.get(), wavelens.get());
    check(!numbers.get() || std::memcmp(numbers.get(), a.numbers.get(), 2 * a.n) == 0,
          "both extracts give the same numbers");
    check(!wavelens.get() || std::memcmp(wavelens.get(), a.wavelens.get(), 4 * a.n) == 0,
          "both extracts give the same wavelengths");
    const unsigned char* copies = a.entries.get();
    if (!copies) return;
    for (std::size_t i = 0; i < a.n; ++i) {
        const unsigned char* copy = copies + D5813_EVENT_ENTRY_SIZE * i;
        if (addresses[i]) {
            check(std::memcmp(copy, addresses[i], D5813_EVENT_ENTRY_SIZE) == 0,
                  "dg_GetEventTable2 copies the entries dg_GetEventTable hands out");
        } else {
            for (int b = 0; b < D5813_EVENT_ENTRY_SIZE; ++b) {
                check(copy[b] == untouched, "dg_GetEventTable2 skips what dg_GetEventTable skips");
            }
        }
    }
}

void search_area(Input& in) {
    const int32_t area = in.i32();
    void* got = d_autowork(area);
    const int16_t n = low16(area);
    if (n < 0 || n >= D5813_SEARCH_AREAS) {
        check(got == nullptr, "no search area outside 0..203");
        return;
    }
    check(got == static_cast<unsigned char*>(d_autowork(0)) + kAreaBytes * n,
          "search areas back to back");
    touch(got, kAreaBytes);
}

void mix_entry_address(Input& in) {
    const int32_t index = in.i32();
    void* got = d_Deventtbl(index);
    const int16_t i = low16(index);
    if (i < 0) {
        check(got == nullptr, "no mix entry at a negative index");
        return;
    }
    check(got == static_cast<unsigned char*>(d_mixeventtable()) + 2 + 6 * i, "mix entry address");
    touch(got, D5813_MIX_ENTRY_SIZE);
}

// --- The host's own writes ------------------------------------------------------

// Event entries first.. of one record: event_no from the input, the other
// 150 bytes one input byte repeated.
void fill_events(Input& in) {
    std::byte* record = host().record(in.u8() % kSlots);
    const int first = in.u8() % D5813_MAX_EVENTS + 1;
    const int k = in.u8();
    for (int n = first; n < first + k && n <= D5813_MAX_EVENTS; ++n) {
        std::byte* entry = record + 1024 + D5813_EVENT_ENTRY_SIZE * n;
        const int16_t event_no = in.i16();
        std::memcpy(entry, &event_no, 2);
        std::memset(entry + 2, in.u8(), D5813_EVENT_ENTRY_SIZE - 2);
    }
}

// mix_count and a run of mix entries, written through the table's address.
void fill_mix(Input& in) {
    auto* table = static_cast<unsigned char*>(d_mixeventtable());
    host().tables_dirty = true;
    const int16_t mix_count = in.i16();
    std::memcpy(table, &mix_count, 2);
    const int first = in.u16() & 0x7fff;
    const int k = in.u8();
    for (int i = first; i < first + k && i < D5813_MIX_CAPACITY; ++i) {
        int16_t fields[3];
        for (int16_t& f : fields) f = in.i16();
        std::memcpy(table + 2 + D5813_MIX_ENTRY_SIZE * i, fields, sizeof fields);
    }
}

struct NamedField {
    std::size_t offset;
    std::size_t width;
};
constexpr NamedField kNamedFields[] = {
    {offsetof(d5813_trace_record, linked_cond), 2},
    {offsetof(d5813_trace_record, ior), 4},
    {offsetof(d5813_trace_record, mn_smpres), 4},
    {offsetof(d5813_trace_record, mcond_wavelen), 4},
    {offsetof(d5813_trace_record, sa_span), 4},
    {offsetof(d5813_trace_record, sa_loss), 4},
    {offsetof(d5813_trace_record, aut_eventsel), 2},
    {offsetof(d5813_trace_record, logdata), 4},
    {offsetof(d5813_trace_record, lindata), 4},
    {offsetof(d5813_trace_record, wdmMark), 2},
};
constexpr int kNamedFieldCount = static_cast<int>(std::size(kNamedFields));

// One field of a record, as the host fills it directly: a field the library
// reads by name, or any 4 bytes of the record.
void set_field(Input& in) {
    std::byte* record = host().record(in.u8() % kSlots);
    const int choice = in.u8();
    NamedField f{};
    if (choice < kNamedFieldCount) {
        f = kNamedFields[choice];
    } else {
        f = {in.u16() % (kRecordSize - 3), 4};
    }
    const int32_t value = in.i32();
    std::memcpy(record + f.offset, &value, f.width);
}

void fill_capa(Input& in) {
    std::byte* capa = host().capa();
    capa[offsetof(d5813_capa_table, range_count)] = std::byte{in.u8()};
    capa[offsetof(d5813_capa_table, pulse_count)] = std::byte{in.u8()};
    const int ranges = in.u8();
    for (int i = 0; i < ranges; ++i) {
        const int32_t v = in.i32();
        std::memcpy(capa + offsetof(d5813_capa_table, range_list) + 4 * i, &v, 4);
    }
    const int pulses = in.u8();
    for (int i = 0; i < pulses; ++i) {
        const uint32_t v = static_cast<uint32_t>(in.i32());
        std::memcpy(capa + offsetof(d5813_capa_table, pulse_list) + 4 * i, &v, 4);
    }
}

void fill_area(Input& in) {
    auto* area = static_cast<unsigned char*>(d_autowork(in.u8() % D5813_SEARCH_AREAS));
    host().tables_dirty = true;
    const uint32_t seed = static_cast<uint32_t>(in.i32());
    const uint32_t stride = static_cast<uint32_t>(in.i32());
    for (uint32_t w = 0; w < D5813_SEARCH_AREA_WORDS; ++w) {
        const uint32_t v = seed + stride * w;
        std::memcpy(area + 4 * w, &v, 4);
    }
}

void fill_graph(Input& in) {
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    const int first = in.u16() % D5813_GRAPH_POINTS;
    const int k = in.u8();
    for (int p = first; p < first + k && p < D5813_GRAPH_POINTS; ++p) graph[p] = in.f64();
}

void call(Input& in, int op) {
    switch (op) {
        case 0: return field32(in, d2_Asrch_thfib);
        case 1: return field32(in, d2_Asrch_thret);
        case 2: return field32(in, d2_Asrch_thspl);
        case 3: return sink_int(d2_Mixeventnum());
        case 4: return field16(in, d2_at_lossnum);
        case 5: return field16(in, d2_att1_kukansu);
        case 6: return field16(in, d2_att1_newtuna);
        case 7: return field16(in, d2_aut_eventsel);
        case 8: {
            const int32_t slot = in.i32();
            CallerArray<unsigned char> buffer(in, D5813_AUTODATA_SIZE);
            check(d2_autodata(slot, buffer.get(), in.i32()) == 0, "d2_autodata returns 0");
            return;
        }
        case 9: {
            const int32_t range = in.i32(), scale = in.i32();
            CallerArray<int32_t> result(in.u8(), 3);
            return sink_int(d2_distbun(range, scale, result.get()));
        }
        case 10: {
            const int32_t range = in.i32();
            CallerArray<int32_t> scales(in.u8(), 17);
            return sink_int(d2_distrange(range, scales.get()));
        }
        case 11: return common16(in, d2_dw_current);
        case 12: return field32(in, d2_mark_ast);
        case 13: return field32(in, d2_mcond_bsl_bslcal);
        case 14: return field32(in, d2_mcond_distance);
        case 15: return field16(in, d2_mcond_evtprc);
        case 16: return field32(in, d2_mcond_pulse);
        case 17: return field32(in, d2_mcond_wavelen2);
        case 18: return field32(in, d2_mcond_wavelen);
        case 19: return field32(in, d2_mn_smpend);
        case 20: return field32(in, d2_mn_smppoint);
        case 21: return field32(in, d2_mn_smpres);
        case 22: return field32(in, d2_mn_smpstr);
        case 23: return field16(in, d2_recall);
        case 24: return field32(in, d2_sc_hscale);
        case 25: return field32(in, d2_sc_hshift);
        case 26: return field32(in, d2_sc_vscale);
        case 27: return field32(in, d2_sc_vshift);
        case 28: return common16(in, d2_tunit);
        case 29: return field16(in, d2_unittype);
        case 30: return field32(in, d2_zerocursor);
        case 31: return mix_entry_address(in);
        case 32: {
            const int32_t dst = in.i32(), src = in.i32();
            check(d_SearworkCopy5813(dst, src) == low16(dst), "d_SearworkCopy5813 returns dst");
            return;
        }
        case 33: {
            const int32_t slot = in.i32();
            std::byte* record = host().record_choice(in.u8());
            void* logdata = host().array_choice(in.u8());
            void* lindata = host().array_choice(in.u8());
            return host().register_slot(slot, record, logdata, lindata);
        }
        case 34: return block(in, d_att1, offsetof(d5813_trace_record, att1_newtuna));
        case 35: return block(in, d_att2, offsetof(d5813_trace_record, att2));
        case 36: return search_area(in);
        case 37: return block(in, d_autozoom, offsetof(d5813_trace_record, autozoom));
        case 38: return block(in, d_com_waveari, offsetof(d5813_trace_record, com_waveari));
        case 39: return block(in, d_comdata, 0);
        case 40: return sink_int(d_dis_no(in.i32()));
        case 41: {
            const int32_t slot = in.i32(), t = in.i32();
            return sink_real(d_disior(slot, t));
        }
        case 42: {
            const int32_t slot = in.i32(), t = in.i32(), unit = in.i32();
            return sink_real(d_distiorap(slot, t, unit));
        }
        case 43: return block(in, d_errinfo, offsetof(d5813_trace_record, at_lossnum));
        case 44: return block(in, d_eventtbl, offsetof(d5813_trace_record, eventtbl));
        case 45: return sink_int(d_ini_commem());
        case 46:
            return data_array_call(in, d_lindata, &Registration::lindata,
                                   offsetof(d5813_trace_record, lindata));
        case 47:
            return data_array_call(in, d_logdata, &Registration::logdata,
                                   offsetof(d5813_trace_record, logdata));
        case 48: return touch(d_mixeventtable(), sizeof(d5813_mix_table));
        case 49: return mix_field(in, d_mixeventnum);
        case 50: return mix_field(in, d_mixmixno);
        case 51: return mix_field(in, d_mixtracenum);
        case 52: return sink_int(d_pul_no(in.i32()));
        case 53: return block(in, d_wlninfo, offsetof(d5813_trace_record, wlninfo));
        case 54: return get_event_table2(in);
        case 55: return get_event_table(in);
        case 56: return sink_real(dg_PositionToWavelen(in.i32()));
        case 57: return sink_int(dg_WavelenToPosition(in.f64()));
        case 58: return graph_scale(in, dg_cdCalcGraphScale);
        case 59: return cursor_p(in, dg_cdCursolPositionP);
        case 60: return keep_real(in, dg_cdCursolPositionW);
        case 61: {
            CallerArray<double> delays(in, 4);
            dg_cdGetDelay(delays.get(), in.i32());
            return;
        }
        case 62: {
            CallerArray<double> values(in.u8(), D5813_GRAPH_POINTS);
            return sink_int(dg_cdGetGraphData(values.get()));
        }
        case 63: return graph_data(in, dg_cdGraphData);
        case 64: return max_min(in, dg_cdMaxMin);
        case 65: return common16(in, dg_cdSelectAprox);
        case 66: return common16(in, dg_cdSelectGraph);
        case 67: return common16(in, dg_cdSelectWavelenNo);
        case 68: return keep_real(in, dg_cdWdmSouBun);
        case 69: return keep_real(in, dg_cdWdmZeroBun);
        case 70: return graph_scale(in, dg_saCalcGraphScale);
        case 71: return cursor_p(in, dg_saCursolPositionP);
        case 72: return keep_real(in, dg_saCursolPositionW);
        case 73: {
            CallerArray<double> att(in.u8(), kSlots);
            dg_saGetSpectralAtt(att.get());
            if (att.get()) {
                for (int s = 0; s < kSlots; ++s) sink_real(att.get()[s]);
            }
            return;
        }
        case 74: return graph_data(in, dg_saGraphData);
        case 75: return touch(dg_saMatrixData(), D5813_SA_MATRIX_SIZE);
        case 76: return max_min(in, dg_saMaxMin);
        case 77: return common16(in, dg_saSelectGraph);
        case 78: return field16(in, dg_wdmMark);
        case 79: {
            const void* table = in.u8() % 2 ? host().capa() : nullptr;
            check(d_SetCapaAddr5813(table) == table, "d_SetCapaAddr5813 returns the table");
            return;
        }
        case 80: return common16(in, d2_view_mode);

        case 81: return fill_events(in);
        case 82: return fill_mix(in);
        case 83: return set_field(in);
        case 84: return fill_capa(in);
        case 85: return fill_area(in);
        case 86: return fill_graph(in);
        default: fail("opcode outside the table");
    }
}

static_assert(kOpcodes == 87, "make_corpus.py knows the opcode count");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    host().reset();
    Input in(data, size);
    while (in.more()) call(in, in.u8() % kOpcodes);
    return 0;
}
