// Drives every export in whatever order and with whatever arguments the input
// spells, the way a careless host would: four records hemmed in by
// inaccessible pages, caller arrays of exactly the size each call needs, and
// event tables, the mixed event table and the capability table filled from
// the input.
//
// Beyond "no fault": after every call each record must equal a copy that only
// the writes the call is entitled to (a field, its linked broadcast,
// logdata/lindata, autodata) have updated, with the values they must hold.
// Every extract is compared, element by element, with a small model of the
// three modes. Its caller arrays for counts no heap block holds, or with
// starts far below zero, are reserved address space in which only the pages
// of the elements the model expects (and the page on either side of the
// array's start, where a wrapped offset lands) are accessible.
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
// Largest count for which extract arrays are heap blocks of count elements;
// beyond, they are reserved address space open only where elements belong.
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
uint32_t low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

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
    // The fuzz targets run on little-endian x86 only (both word sizes).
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
        if (!record) return;
        // The record's fields now name these arrays for every slot holding it.
        for (Registration& r : reg_) {
            if (r.record == record) r = reg_[s];
        }
        expect_record_write(record, offsetof(d5813_trace_record, logdata), low32(logdata));
        expect_record_write(record, offsetof(d5813_trace_record, lindata), low32(lindata));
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
        sync_records();
    }

    // --- What the library may write into the records ---
    //
    // expected_[i] is record i as the calls so far may have left it. The host's
    // own writes re-copy it; a call that writes a record states the bytes it
    // must have written.

    void sync_records() {
        for (int i = 0; i < kSlots; ++i) {
            std::memcpy(expected_[i].data(), record(i), kRecordSize);
        }
    }

    template <typename T>
    void expect_record_write(const std::byte* at, std::size_t offset, T value) {
        for (int i = 0; i < kSlots; ++i) {
            if (record(i) == at) std::memcpy(expected_[i].data() + offset, &value, sizeof value);
        }
    }

    // After every call: every record byte as expected.
    void verify_records(int op) const {
        for (int i = 0; i < kSlots; ++i) {
            if (std::memcmp(record(i), expected_[i].data(), kRecordSize) == 0) continue;
            std::size_t at = 0;
            while (record(i)[at] == expected_[i][at]) ++at;
            std::fprintf(
                stderr, "fuzz_calls: opcode %d left byte %zu of record %d at %d, want %d\n", op, at,
                i, static_cast<int>(record(i)[at]), static_cast<int>(expected_[i][at]));
            fail("a call wrote a record byte it may not, or not the value it must");
        }
    }

    bool tables_dirty = true;

private:
    std::unique_ptr<GuardedBlock> records_[kSlots];
    std::unique_ptr<GuardedBlock> arrays_[2 * kSlots];
    std::unique_ptr<GuardedBlock> capa_;
    Registration reg_[kSlots];
    std::vector<std::byte> expected_[kSlots] = {
        std::vector<std::byte>(kRecordSize), std::vector<std::byte>(kRecordSize),
        std::vector<std::byte>(kRecordSize), std::vector<std::byte>(kRecordSize)};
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

// A data array's address: what the record's 4-byte field holds now, with the
// registered high half while the field still holds the registered low half.
void* data_array(void* got, int32_t slot, void* Registration::*field, std::size_t offset) {
    const int s = slot_index(slot);
    if (s < 0 || !host().registered(s).record) {
        check(got == nullptr, "no data array for an empty or invalid slot");
        return got;
    }
    uint32_t held;
    std::memcpy(&held, host().registered(s).record + offset, sizeof held);
    void* kept = host().registered(s).*field;
    void* want = low32(kept) == held ? kept : reinterpret_cast<void*>(uintptr_t{held});
    check(got == want, "data array address follows the record field");
    return got;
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

// The record registered in the slot a slot argument names, or null.
std::byte* slot_record(int32_t slot) {
    const int s = slot_index(slot);
    return s >= 0 ? host().registered(s).record : nullptr;
}

template <typename T>
T read_field(const std::byte* record, std::size_t offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

enum class Linked { no, yes };

// A 32-bit field accessor: a read returns the field, a write stores the value
// (into every registered record when the field is linked and the addressed
// record's linked_cond is 1) and returns the whole slot argument.
void field32(Input& in, Field32 f, std::size_t offset, Linked linked = Linked::no) {
    const int32_t slot = in.i32(), value = in.i32(), set = in.i32();
    std::byte* record = slot_record(slot);
    int32_t want = 0;
    if (record && low16(set) == 0) want = read_field<int32_t>(record, offset);
    if (record && low16(set) != 0) {
        want = slot;
        const bool broadcast =
            linked == Linked::yes &&
            read_field<int16_t>(record, offsetof(d5813_trace_record, linked_cond)) == 1;
        if (!broadcast) host().expect_record_write(record, offset, value);
        for (int s = 0; broadcast && s < kSlots; ++s) {
            if (std::byte* target = host().registered(s).record) {
                host().expect_record_write(target, offset, value);
            }
        }
    }
    check(f(slot, value, set) == want, "32-bit accessor result");
}

// A 16-bit field accessor; the stored form is the value's low 16 bits plus
// bias (aut_eventsel keeps selection + 1 and reads 0 for nothing stored).
void field16(Input& in, Field16 f, std::size_t offset, int bias = 0) {
    const int32_t slot = in.i32(), value = in.i32(), set = in.i32();
    std::byte* record = slot_record(slot);
    int16_t want = 0;
    if (record && low16(set) == 0) {
        const int16_t stored = read_field<int16_t>(record, offset);
        want = bias == 0 || stored == 0 ? stored : low16(stored - bias);
    }
    if (record && low16(set) != 0) {
        want = low16(slot);
        host().expect_record_write(record, offset, low16(low16(value) + bias));
    }
    check(f(slot, value, set) == want, "16-bit accessor result");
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

// --- The event extracts against a model of the three modes ------------------

// What element i of the three arrays must hold after an extract; an element
// the model does not list must keep the caller's bytes.
struct ModelElement {
    int64_t index;
    const std::byte* entry;
    bool has_number;  // trace-mix: some mix entry matched
    int16_t number;
    int32_t wavelen;
};

// The mixed event number of every event number the current slot lists, the
// last listing winning: one plain pass over the mix entries.
class LastMixNumbers {
public:
    void build(int16_t current) {
        for (uint16_t key : touched_) found_[key] = -1;
        touched_.clear();
        const auto* table = static_cast<const unsigned char*>(d_mixeventtable());
        int16_t mix_count;
        std::memcpy(&mix_count, table, 2);
        for (int j = 0; j < mix_count; ++j) {
            int16_t e[3];
            std::memcpy(e, table + 2 + D5813_MIX_ENTRY_SIZE * j, sizeof e);
            if (e[0] != current) continue;
            const auto key = static_cast<uint16_t>(e[1]);
            if (found_[key] < 0) touched_.push_back(key);
            found_[key] = static_cast<uint16_t>(e[2]);
        }
    }
    bool find(int16_t event_no, int16_t& mix_no) const {
        const int32_t v = found_[static_cast<uint16_t>(event_no)];
        if (v >= 0) mix_no = static_cast<int16_t>(v);
        return v >= 0;
    }

private:
    std::vector<int32_t> found_ = std::vector<int32_t>(65536, -1);
    std::vector<uint16_t> touched_;
};

const std::byte* event_entry(const std::byte* record, int64_t n) {
    return record + 1024 + D5813_EVENT_ENTRY_SIZE * n;
}

// Mode 0: entries start+1.. of the current slot with their own event_no;
// mode 1: for mix entries start.., the listed entry, its mix_no and its own
// slot's wavelength; any other mode: as mode 0, numbered from the mix table.
// Elements outside the event table, the mix table or the registered slots
// are not produced.
std::vector<ModelElement> model_extract(int32_t mode, int32_t start, int32_t count) {
    std::vector<ModelElement> out;
    if (count <= 0) return out;
    const int64_t first = std::max<int64_t>(0, -int64_t{start});
    auto wavelen = [](const std::byte* r) {
        return read_field<int32_t>(r, offsetof(d5813_trace_record, mcond_wavelen));
    };
    if (mode == 1) {
        const auto* table = static_cast<const unsigned char*>(d_mixeventtable());
        const int64_t end = std::min<int64_t>(count, D5813_MIX_CAPACITY - int64_t{start});
        for (int64_t i = first; i < end; ++i) {
            int16_t e[3];
            std::memcpy(e, table + 2 + D5813_MIX_ENTRY_SIZE * (start + i), sizeof e);
            const std::byte* record = slot_record(e[0]);
            if (!record || e[1] < 1 || e[1] > D5813_MAX_EVENTS) continue;
            out.push_back({i, event_entry(record, e[1]), true, e[2], wavelen(record)});
        }
        return out;
    }
    const int16_t current = low16(d2_dw_current(0, 0));
    const std::byte* record = slot_record(current);
    if (!record) return out;
    static LastMixNumbers mix;
    if (mode != 0) mix.build(current);
    const int64_t end = std::min<int64_t>(count, D5813_MAX_EVENTS - int64_t{start});
    for (int64_t i = first; i < end; ++i) {
        const std::byte* entry = event_entry(record, start + 1 + i);
        int16_t number = read_field<int16_t>(entry, 0);
        const bool has_number = mode == 0 || mix.find(number, number);
        out.push_back({i, entry, has_number, number, wavelen(record)});
    }
    return out;
}

// The bytes element index must hold, for one array.
struct Wants {
    std::size_t size;
    std::vector<int64_t> index;
    std::vector<unsigned char> bytes;

    // Elements whose byte offset cannot be formed belong to no array.
    void add(int64_t i, const void* value) {
        if (static_cast<uint64_t>(i) > static_cast<uint64_t>(PTRDIFF_MAX) / size) return;
        index.push_back(i);
        const auto* v = static_cast<const unsigned char*>(value);
        bytes.insert(bytes.end(), v, v + size);
    }
};

// One caller array of an extract, its bytes all the selector. Up to
// kMaxElements elements it is a heap block of exactly count elements; beyond,
// reserved address space where only the pages of the wanted elements and the
// pages around the start are open (a 32-bit build may fail to reserve that
// much, and then passes null).
class ExtractArray {
public:
    ExtractArray(uint8_t selector, int32_t count, const Wants& wants)
        : wants_(wants), fill_(selector) {
        if (selector == 0) return;
        const std::size_t size = wants.size;
        const bool small = count <= kMaxElements;
        if (small) {
            const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
            heap_.reset(new unsigned char[n * size]);
            base_ = heap_.get();
            open_.push_back({base_, n * size});
        } else {
            const std::size_t page = d5813_test::page_size();
            const uint64_t last = wants.index.empty() ? 0 : (wants.index.back() + 1) * size;
            if (last > SIZE_MAX - 4 * page) return;
            const std::size_t body = (static_cast<std::size_t>(last) + page - 1) / page * page;
            reserved_ = std::make_unique<d5813_test::ReservedRange>(body + 3 * page);
            if (!reserved_->data()) return;
            base_ = reserved_->data() + page;
            reserved_->open(0, 2 * page);
            open_.push_back({reserved_->data(), 2 * page});
            for (int64_t i : wants.index) {
                const std::size_t at = static_cast<std::size_t>(i) * size;
                const std::size_t from = at / page * page;
                const std::size_t to = (at + size + page - 1) / page * page;
                reserved_->open(page + from, to - from);
                open_.push_back({base_ + from, to - from});
            }
        }
        for (const Span& s : open_) std::memset(s.at, fill_, s.size);
    }

    void* get() const { return base_; }

    // Every wanted element holds its bytes, every other open byte the fill.
    void verify(const char* what) const {
        if (!base_) return;
        const std::size_t size = wants_.size;
        for (std::size_t k = 0; k < wants_.index.size(); ++k) {
            unsigned char* at = base_ + static_cast<std::size_t>(wants_.index[k]) * size;
            check(std::memcmp(at, wants_.bytes.data() + k * size, size) == 0, what);
            std::memset(at, fill_, size);
        }
        // All bytes of a span are the fill when the first is and each equals
        // the next.
        for (const Span& s : open_) {
            check(s.size == 0 || (s.at[0] == fill_ && std::memcmp(s.at, s.at + 1, s.size - 1) == 0),
                  "an extract wrote a caller byte outside its elements");
        }
    }

private:
    struct Span {
        unsigned char* at;
        std::size_t size;
    };
    const Wants& wants_;
    unsigned char fill_;
    unsigned char* base_ = nullptr;
    std::unique_ptr<unsigned char[]> heap_;
    std::unique_ptr<d5813_test::ReservedRange> reserved_;
    std::vector<Span> open_;
};

// Both extracts, checked against the model: entries as addresses or copies,
// numbers, wavelengths; a record, the mix table or any other caller byte
// written shows too.
void extract(Input& in, bool copies) {
    const int32_t mode = in.i32(), start = in.i32(), count = in.i32();
    const uint8_t entry_selector = in.u8(), number_selector = in.u8(), wavelen_selector = in.u8();
    const std::vector<ModelElement> model = model_extract(mode, start, count);
    Wants entries{copies ? D5813_EVENT_ENTRY_SIZE : sizeof(void*), {}, {}};
    Wants numbers{2, {}, {}}, wavelens{4, {}, {}};
    for (const ModelElement& e : model) {
        if (copies) {
            entries.add(e.index, e.entry);
        } else {
            const void* address = e.entry;
            entries.add(e.index, &address);
        }
        if (e.has_number) numbers.add(e.index, &e.number);
        wavelens.add(e.index, &e.wavelen);
    }
    const ExtractArray entry_array(entry_selector, count, entries);
    const ExtractArray number_array(number_selector, count, numbers);
    const ExtractArray wavelen_array(wavelen_selector, count, wavelens);
    auto* numbers_out = static_cast<int16_t*>(number_array.get());
    auto* wavelens_out = static_cast<int32_t*>(wavelen_array.get());
    const int32_t result =
        copies ? dg_GetEventTable2(mode, start, count, entry_array.get(), numbers_out, wavelens_out)
               : dg_GetEventTable(mode, start, count, static_cast<void**>(entry_array.get()),
                                  numbers_out, wavelens_out);
    check(result == 0, "the extracts return 0");
    entry_array.verify(copies ? "extract entry copy differs from the model"
                              : "extract entry address differs from the model");
    number_array.verify("extract number differs from the model");
    wavelen_array.verify("extract wavelength differs from the model");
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
        case 0: return field32(in, d2_Asrch_thfib, offsetof(d5813_trace_record, Asrch_thfib));
        case 1: return field32(in, d2_Asrch_thret, offsetof(d5813_trace_record, Asrch_thret));
        case 2: return field32(in, d2_Asrch_thspl, offsetof(d5813_trace_record, Asrch_thspl));
        case 3: return sink_int(d2_Mixeventnum());
        case 4: return field16(in, d2_at_lossnum, offsetof(d5813_trace_record, at_lossnum));
        case 5: return field16(in, d2_att1_kukansu, offsetof(d5813_trace_record, att1_kukansu));
        case 6: return field16(in, d2_att1_newtuna, offsetof(d5813_trace_record, att1_newtuna));
        case 7: return field16(in, d2_aut_eventsel, offsetof(d5813_trace_record, aut_eventsel), 1);
        case 8: {
            const int32_t slot = in.i32();
            CallerArray<unsigned char> buffer(in, D5813_AUTODATA_SIZE);
            const int32_t set = in.i32();
            constexpr std::size_t kAutodata = offsetof(d5813_trace_record, autodata);
            std::byte* record = slot_record(slot);
            if (record && buffer.get() && low16(set) != 0) {
                for (std::size_t k = 0; k < D5813_AUTODATA_SIZE; ++k) {
                    host().expect_record_write(record, kAutodata + k, buffer.get()[k]);
                }
            }
            check(d2_autodata(slot, buffer.get(), set) == 0, "d2_autodata returns 0");
            check(!record || !buffer.get() || low16(set) != 0 ||
                      std::memcmp(buffer.get(), record + kAutodata, D5813_AUTODATA_SIZE) == 0,
                  "d2_autodata reads the record's block");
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
        case 12: return field32(in, d2_mark_ast, offsetof(d5813_trace_record, mark_ast));
        case 13:
            return field32(in, d2_mcond_bsl_bslcal, offsetof(d5813_trace_record, mcond_bsl_bslcal));
        case 14:
            return field32(in, d2_mcond_distance, offsetof(d5813_trace_record, mcond_distance),
                           Linked::yes);
        case 15: return field16(in, d2_mcond_evtprc, offsetof(d5813_trace_record, mcond_evtprc));
        case 16:
            return field32(in, d2_mcond_pulse, offsetof(d5813_trace_record, mcond_pulse),
                           Linked::yes);
        case 17:
            return field32(in, d2_mcond_wavelen2, offsetof(d5813_trace_record, mcond_wavelen2));
        case 18: return field32(in, d2_mcond_wavelen, offsetof(d5813_trace_record, mcond_wavelen));
        case 19:
            return field32(in, d2_mn_smpend, offsetof(d5813_trace_record, mn_smpend), Linked::yes);
        case 20:
            return field32(in, d2_mn_smppoint, offsetof(d5813_trace_record, mn_smppoint),
                           Linked::yes);
        case 21:
            return field32(in, d2_mn_smpres, offsetof(d5813_trace_record, mn_smpres), Linked::yes);
        case 22:
            return field32(in, d2_mn_smpstr, offsetof(d5813_trace_record, mn_smpstr), Linked::yes);
        case 23: return field16(in, d2_recall, offsetof(d5813_trace_record, recall));
        case 24: return field32(in, d2_sc_hscale, offsetof(d5813_trace_record, sc_hscale));
        case 25: return field32(in, d2_sc_hshift, offsetof(d5813_trace_record, sc_hshift));
        case 26: return field32(in, d2_sc_vscale, offsetof(d5813_trace_record, sc_vscale));
        case 27: return field32(in, d2_sc_vshift, offsetof(d5813_trace_record, sc_vshift));
        case 28: return common16(in, d2_tunit);
        case 29: return field16(in, d2_unittype, offsetof(d5813_trace_record, unittype));
        case 30:
            return field32(in, d2_zerocursor, offsetof(d5813_trace_record, zerocursor),
                           Linked::yes);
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
        case 54: return extract(in, true);
        case 55: return extract(in, false);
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
        case 78: return field16(in, dg_wdmMark, offsetof(d5813_trace_record, wdmMark));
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
    while (in.more()) {
        const int op = in.u8() % kOpcodes;
        call(in, op);
        // The host's own writes change the records as they please.
        if (op >= kExports) host().sync_records();
        host().verify_records(op);
    }
    return 0;
}
