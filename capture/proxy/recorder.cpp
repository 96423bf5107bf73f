// One call under capture: the host's writes since the previous call, the
// arguments with the bytes of every caller array they point to, then (after
// the real function ran) the result, the library's writes and the caller
// arrays out, as one frame handed to the operating system before the call
// returns.
#include <cstring>

#include "data5813.h"
#include "state.h"

namespace d5813cap {

constinit FpState g_fp;

namespace {

using namespace d5813_capture;

struct ArrayCapture {
    bool active = false;
    bool pointers = false;
    uintptr_t base = 0;  // of element first
    uint32_t first = 0;
    uint32_t elements = 0;
    uint32_t element_bytes = 0;
    std::size_t scratch_at = 0;  // the bytes before the call
};

// A range of a region compared before the call, and after it when the
// library may write there.
struct Span {
    int at = 0;
    uint32_t from = 0, to = 0;
    bool after = false;
};
constexpr int kMaxSpans = kRegionCount + 16;

struct Pending {
    int ordinal = 0;
    Arguments args;
    const RowSpec* row = nullptr;
    uint8_t flags = 0;
    std::size_t frame_start = 0;
    std::size_t flags_at = 0;
    std::size_t time_at = 0;
    int slot = -1;  // a registration: the slot, and the region of its new record
    int slot_region = -1;
    ArrayCapture arrays[kMaxArguments];
    Span spans[kMaxSpans];
    int span_count = 0;
};

// Constant-initialised, as all the recorder's state: nothing runs at load.
constinit Pending g_call;

int16_t low16(uint64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

bool referenced(int region) {
    for (const int r : g_session.slot_record) {
        if (r == region) return true;
    }
    return false;
}

// A registration: the record becomes a region before the call (its image is
// what the library found), the slot's previous record is forgotten when no
// other slot holds it.
void register_record() {
    Session& s = g_session;
    const int16_t slot = low16(g_call.args.value[0]);
    if (slot < 0 || slot > 3) return;
    g_call.slot = slot;
    const auto record = static_cast<uintptr_t>(g_call.args.value[1]);
    const int old = s.slot_record[slot];
    if (old >= 0 && (record == 0 || s.regions[old].base != record)) {
        s.slot_record[slot] = -1;
        if (!referenced(old)) forget(old);
    }
    if (record == 0) return;
    for (int i = 0; i < kRecordRegions; ++i) {
        if (s.regions[i].live && s.regions[i].base == record) {
            g_call.slot_region = i;
            return;
        }
    }
    for (int i = 0; i < kRecordRegions; ++i) {
        if (!s.regions[i].live) {
            make_known(i, kRegionRecord, s.next_record++, record, kRecordBytes);
            g_call.slot_region = i;
            return;
        }
    }
}

void register_capa() {
    Session& s = g_session;
    const auto table = static_cast<uintptr_t>(g_call.args.value[0]);
    if (table == 0) {
        forget(kCapaRegion);
    } else if (!s.regions[kCapaRegion].live || s.regions[kCapaRegion].base != table) {
        make_known(kCapaRegion, kRegionCapa, s.next_capa++, table, kCapaBytes);
    }
}

void know_search(uint64_t area) {
    const int16_t a = low16(area);
    if (g_session.search == 0 || a < 0 || a >= static_cast<int16_t>(kSearchAreas)) return;
    know_area({kRegionSearch, static_cast<uint32_t>(a), 0, 0});
}

int current_record();
int slot_region(uint64_t slot_argument);

// The elements of an extract's arrays the library can reach: those whose
// entry (modes 0 and 2: start + 1 + i in 1..166 of a registered current
// slot) or mix entry (mode 1: start + i in 0..32767) exists. Only these are
// read, so a count beyond the caller's arrays costs the capture no more than
// it costs the library.
void extract_elements(uint64_t& first, uint64_t& end) {
    const auto mode = static_cast<int32_t>(static_cast<uint32_t>(g_call.args.value[0]));
    const int64_t start = static_cast<int32_t>(static_cast<uint32_t>(g_call.args.value[1]));
    int64_t lo, hi;  // element indices [lo, hi)
    if (mode == D5813_EXTRACT_MIXED) {
        lo = -start;
        hi = 32768 - start;
    } else {
        if (current_record() < 0) {
            first = end = 0;
            return;
        }
        lo = -start;
        hi = D5813_MAX_EVENTS - start;
    }
    if (lo < 0) lo = 0;
    if (hi < lo) hi = lo;
    first = static_cast<uint64_t>(lo) < end ? static_cast<uint64_t>(lo) : end;
    if (static_cast<uint64_t>(hi) < end) end = static_cast<uint64_t>(hi);
    if (end < first) end = first;
}

// Where caller array i lies and which elements the capture records:
// elements first .. first + elements - 1 of size bytes each.
bool array_extent(int i, uintptr_t& base, uint32_t& first, uint32_t& elements, uint32_t& size) {
    const RowSpec& row = *g_call.row;
    const ArgSpec& spec = row.arg[i];
    if (spec.role != kRoleArray && spec.role != kRoleBuffer && spec.role != kRoleCell) return false;
    base = static_cast<uintptr_t>(g_call.args.value[i]);
    if (base == 0) return false;
    // A slot without a record: the library leaves the caller's memory alone.
    if (row.slot_argument >= 0 && slot_region(g_call.args.value[row.slot_argument]) < 0)
        return false;
    uint64_t begin = 0;
    uint64_t end = spec.count;
    if (spec.count_argument >= 0) {
        const auto c =
            static_cast<int32_t>(static_cast<uint32_t>(g_call.args.value[spec.count_argument]));
        end = c > 0 ? static_cast<uint64_t>(c) : 0;
    }
    if (row.special == kExtract) extract_elements(begin, end);
    size = spec.element_pointer ? sizeof(void*) : spec.element_bytes;
    if (spec.role == kRoleBuffer) size = 1;
    if ((end - begin) * size > kMaxArrayBytes) {
        end = begin + kMaxArrayBytes / size;
        g_call.flags |= kCallTruncated;
    }
    first = static_cast<uint32_t>(begin);
    elements = static_cast<uint32_t>(end - begin);
    base += static_cast<uintptr_t>(begin) * size;
    return elements != 0;
}

void add_span(int at, uint32_t from, uint32_t to, bool after) {
    if (at < 0 || !g_session.regions[at].live || g_call.span_count == kMaxSpans) return;
    g_call.spans[g_call.span_count++] = {at, from, to, after};
}

void add_region(int at, bool after) {
    if (at >= 0) add_span(at, 0, g_session.regions[at].size, after);
}

void add_records(bool after) {
    for (int i = 0; i < kRecordRegions; ++i) add_region(i, after);
}

int slot_region(uint64_t slot_argument) {
    const int16_t slot = low16(slot_argument);
    return slot >= 0 && slot <= 3 ? g_session.slot_record[slot] : -1;
}

void add_mix_entries(int64_t first, int64_t count) {
    if (first < 0) {
        count += first;
        first = 0;
    }
    if (count <= 0 || first >= 32768) return;
    if (count > 32768 - first) count = 32768 - first;
    add_span(kMixRegion, static_cast<uint32_t>(2 + 6 * first),
             static_cast<uint32_t>(2 + 6 * (first + count)), false);
}

// The current slot's record, as the real library names it.
int current_record() {
    auto* fn = reinterpret_cast<int32_t(D5813_CALL*)(int32_t, int32_t)>(g_session.dw_current);
    return fn ? slot_region(static_cast<uint32_t>(fn(0, D5813_READ))) : -1;
}

// What the call reads, and may write, of the host's memory.
void plan_spans() {
    Session& s = g_session;
    const RowSpec& row = *g_call.row;
    const Arguments& args = g_call.args;
    const bool writes = row.set_argument >= 0 && low16(args.value[row.set_argument]) != 0;
    switch (row.reads) {
        case kReadsNothing: break;
        case kReadsSlotRecord:
            if (row.special == kRegisterRecord) {
                add_region(g_call.slot_region, true);
            } else if (writes) {
                // The addressed record, and a linked field in every slot's.
                const int addressed = slot_region(args.value[0]);
                add_region(addressed, true);
                if (row.field_bytes == 0) {
                    add_records(true);
                } else if (row.field_linked) {
                    for (int i = 0; i < kRecordRegions; ++i) {
                        if (i != addressed)
                            add_span(i, row.field_offset, row.field_offset + row.field_bytes, true);
                    }
                }
            } else {
                add_region(slot_region(args.value[0]), false);
            }
            break;
        case kReadsRecords: add_records(false); break;
        case kReadsCurrent: add_region(current_record(), false); break;
        case kReadsEvents: {
            if (row.special == kExtract) {
                // The current slot's entries, or (mixed) those the mix entries name.
                const auto mode = static_cast<int32_t>(static_cast<uint32_t>(args.value[0]));
                if (mode == D5813_EXTRACT_MIXED) {
                    add_records(false);
                } else {
                    add_region(current_record(), false);
                }
            }
            if (!s.regions[kMixRegion].live) break;
            add_span(kMixRegion, 0, 2, false);
            int16_t mix_count;
            std::memcpy(&mix_count, reinterpret_cast<const void*>(s.mix), 2);
            if (row.mix_index_argument >= 0)
                add_mix_entries(low16(args.value[row.mix_index_argument]), 1);
            if (row.special == kExtract) {
                const auto mode = static_cast<int32_t>(static_cast<uint32_t>(args.value[0]));
                const auto start = static_cast<int32_t>(static_cast<uint32_t>(args.value[1]));
                const auto count = static_cast<int32_t>(static_cast<uint32_t>(args.value[2]));
                if (mode == D5813_EXTRACT_MIXED) add_mix_entries(start, count);
                if (mode != D5813_EXTRACT_TRACE && mode != D5813_EXTRACT_MIXED)
                    add_mix_entries(0, mix_count);
            }
            break;
        }
        case kReadsCapa: add_region(kCapaRegion, false); break;
        case kReadsSearch:
            for (int i = 0; i < 2 && i < row.arguments; ++i) {
                const int16_t a = low16(args.value[i]);
                if (a >= 0 && a < static_cast<int16_t>(kSearchAreas))
                    add_region(kSearchRegion0 + a, true);
            }
            break;
        case kReadsGraph: add_region(kGraphRegion, false); break;
        default:
            for (int i = 0; i < kRegionCount; ++i) add_region(i, true);
    }
    // The small areas the host writes (graph_data, sa_matrix, the capability
    // table, the search work areas in use) before every call, whether it
    // reads them or not: together a few KiB.
    if (row.reads != kReadsEverything) {
        add_region(kGraphRegion, false);
        add_region(kMatrixRegion, false);
        add_region(kCapaRegion, false);
        for (int at = kSearchRegion0; at < kRegionCount; ++at) add_region(at, false);
    }
    // A caller array may lie in any region: that region whole, both sides.
    for (int i = 0; i < row.arguments; ++i) {
        uintptr_t base;
        uint32_t first, elements, size;
        if (!array_extent(i, base, first, elements, size)) continue;
        const uint64_t bytes = uint64_t{elements} * size;
        for (int at = 0; at < kRegionCount; ++at) {
            const Region& r = s.regions[at];
            if (r.live && base < r.base + r.size && r.base - base < bytes) add_region(at, true);
        }
    }
}

uintptr_t load_pointer(uintptr_t at) {
    uintptr_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(at), sizeof v);
    return v;
}

// The caller arrays of the call as they are before it.
void capture_arrays_in() {
    Session& s = g_session;
    Buffer& f = s.frame;
    const std::size_t count_at = f.size();
    f.u32(0);
    uint32_t count = 0;
    for (int i = 0; i < g_call.row->arguments; ++i) {
        uintptr_t base;
        uint32_t first, elements, size;
        if (!array_extent(i, base, first, elements, size)) continue;
        const ArgSpec& spec = g_call.row->arg[i];
        ArrayCapture& a = g_call.arrays[i];
        a = {true, spec.element_pointer, base, first, elements, size, s.scratch.size()};
        const std::size_t bytes = static_cast<std::size_t>(elements) * size;
        s.scratch.bytes(reinterpret_cast<const void*>(base), bytes);
        f.u8(static_cast<uint8_t>(i));
        f.u8(a.pointers ? kArrayPointers : kArrayBytes);
        f.u32(a.first);
        f.u32(a.elements);
        f.u32(a.element_bytes);
        if (s.scratch.failed()) return;
        const unsigned char* was = s.scratch.at(a.scratch_at);
        if (a.pointers) {
            for (uint32_t e = 0; e < a.elements; ++e) {
                uintptr_t v;
                std::memcpy(&v, was + static_cast<std::size_t>(e) * size, sizeof v);
                put_ref(f, resolve(v));
            }
        } else {
            f.bytes(was, bytes);
        }
        ++count;
    }
    f.patch32(count_at, count);
}

// What the call left in its caller arrays: changed bytes as runs, changed
// addresses as references.
void capture_arrays_out() {
    Session& s = g_session;
    Buffer& f = s.frame;
    const std::size_t count_at = f.size();
    f.u32(0);
    uint32_t count = 0;
    for (int i = 0; i < kMaxArguments; ++i) {
        const ArrayCapture& a = g_call.arrays[i];
        if (!a.active || s.scratch.failed()) continue;
        const unsigned char* was = s.scratch.at(a.scratch_at);
        const auto* now = reinterpret_cast<const unsigned char*>(a.base);
        f.u8(static_cast<uint8_t>(i));
        f.u8(a.pointers ? kArrayPointers : kArrayBytes);
        const std::size_t entries_at = f.size();
        f.u32(0);
        uint32_t entries = 0;
        if (a.pointers) {
            for (uint32_t e = 0; e < a.elements; ++e) {
                const std::size_t at = static_cast<std::size_t>(e) * a.element_bytes;
                if (std::memcmp(was + at, now + at, a.element_bytes) == 0) continue;
                const Ref ref = resolve(load_pointer(a.base + at));
                know_area(ref);
                f.u32(a.first + e);
                put_ref(f, ref);
                ++entries;
            }
        } else {
            const std::size_t n = static_cast<std::size_t>(a.elements) * a.element_bytes;
            std::size_t k = 0;
            while (k < n) {
                while (k < n && was[k] == now[k]) ++k;
                if (k == n) break;
                std::size_t end = k;
                while (end < n && was[end] != now[end]) ++end;
                f.u32(static_cast<uint32_t>(uint64_t{a.first} * a.element_bytes + k));
                f.u32(static_cast<uint32_t>(end - k));
                f.bytes(now + k, end - k);
                ++entries;
                k = end;
            }
        }
        f.patch32(entries_at, entries);
        ++count;
    }
    f.patch32(count_at, count);
}

}  // namespace

void* begin(int ordinal, const Arguments& args) {
    Session& s = g_session;
    // Field by field: the span table is large and needs no clearing.
    g_call.flags = 0;
    g_call.slot = -1;
    g_call.slot_region = -1;
    g_call.span_count = 0;
    for (ArrayCapture& a : g_call.arrays) a.active = false;
    g_call.ordinal = ordinal;
    g_call.args = args;
    g_call.row = &s.rows[ordinal];
    s.frame.clear();
    s.images.clear();
    s.after.clear();
    s.scratch.clear();
    Buffer& f = s.frame;
    g_call.frame_start = f.begin_frame();
    f.u8(kFrameCall);
    g_call.flags_at = f.size();
    f.u8(0);
    f.u16(static_cast<uint16_t>(ordinal));
    f.u64(++s.sequence);
    f.u32(os::thread_id());
    g_call.time_at = f.size();
    f.u64(0);
    f.u32(0);

    switch (g_call.row->special) {
        case kRegisterRecord: register_record(); break;
        case kRegisterCapa: register_capa(); break;
        case kCopySearch:
            know_search(args.value[0]);
            know_search(args.value[1]);
            break;
        default: break;
    }
    // A pointer argument into a library area makes it known.
    for (int i = 0; i < args.count; ++i) {
        const uint8_t role = g_call.row->arg[i].role;
        if (role != kRoleInt && role != kRoleReal) know_area(resolve(args.value[i]));
    }

    // What the host wrote, since the capture last compared it, of what the
    // call reads.
    plan_spans();
    const std::size_t host_at = f.size();
    f.u32(0);
    uint32_t runs = 0;
    for (int i = 0; i < g_call.span_count; ++i) {
        const Span& sp = g_call.spans[i];
        runs += put_changes(f, sp.at, sp.from, sp.to);
    }
    f.patch32(host_at, runs);

    f.u8(static_cast<uint8_t>(args.count));
    for (int i = 0; i < args.count; ++i) {
        switch (g_call.row->arg[i].role) {
            case kRoleInt:
                f.u8(kValueInt);
                f.u32(args.value[i]);
                break;
            case kRoleReal:
                f.u8(kValueReal);
                f.u64(args.value[i]);
                break;
            default: {
                const Ref ref = resolve(args.value[i]);
                f.u8(kValuePointer);
                put_ref(f, ref);
            }
        }
    }
    capture_arrays_in();

    void* fn = g_real[ordinal];
    if (!fn) g_call.flags |= s.have_library ? kCallUnresolved : kCallNoLibrary;
    return fn;
}

void finish(ResultKind kind, uint64_t result, uint64_t started_ns, uint64_t ended_ns) {
    Session& s = g_session;
    Buffer& f = s.frame;
    switch (kind) {
        case kResultNone: f.u8(kValueNone); break;
        case kResultInt:
            f.u8(kValueInt);
            f.u32(result);
            break;
        case kResultReal:
            f.u8(kValueReal);
            f.u64(result);
            break;
        case kResultPointer: {
            const Ref ref = resolve(result);
            know_area(ref);
            f.u8(kValuePointer);
            put_ref(f, ref);
        }
    }
    // What the library wrote during the call.
    const std::size_t library_at = f.size();
    f.u32(0);
    uint32_t runs = 0;
    for (int i = 0; i < g_call.span_count; ++i) {
        const Span& sp = g_call.spans[i];
        if (sp.after) runs += put_changes(f, sp.at, sp.from, sp.to);
    }
    f.patch32(library_at, runs);
    capture_arrays_out();
    if (g_fp.valid) {
        f.u8(kCallFieldFpState);
        f.u32(g_fp.mxcsr_before);
        f.u16(g_fp.cw_before);
        f.u32(g_fp.mxcsr_after);
        f.u16(g_fp.cw_after);
        g_fp.valid = false;
    }

    if (g_call.slot >= 0) s.slot_record[g_call.slot] = g_call.slot_region;

    if (!f.failed()) {
        *f.at(g_call.flags_at) = g_call.flags;
        store_le(f.at(g_call.time_at), started_ns - s.started_ns, 8);
        const uint64_t took = ended_ns - started_ns;
        store_le(f.at(g_call.time_at + 8), took > 0xffffffffu ? 0xffffffffu : took, 4);
    }
    f.end_frame(g_call.frame_start);
    if (f.failed() || s.images.failed() || s.after.failed() || s.scratch.failed()) {
        stop_capture("out of memory for a frame");
        return;
    }
    bool written;
    if (s.images.size() == 0 && s.after.size() == 0) {
        written = os::write_all(s.file, f.data(), f.size());
    } else {
        s.images.bytes(f.data(), f.size());
        s.images.bytes(s.after.data(), s.after.size());
        written = !s.images.failed() && os::write_all(s.file, s.images.data(), s.images.size());
    }
    if (!written) stop_capture("the capture file cannot be written");
}

}  // namespace d5813cap
