// One call under capture: the host's writes since the previous call, the
// arguments with the bytes of every caller array they point to, then (after
// the real function ran) the result, the library's writes and the caller
// arrays out, as one frame handed to the operating system before the call
// returns.
#include <cstring>

#include "caller_arrays.h"
#include "data5813.h"
#include "state.h"

namespace d5813cap {

constinit FpState g_fp;

namespace {

using namespace d5813_capture;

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
    std::size_t flags_at = 0;
    std::size_t time_at = 0;
    int slot = -1;  // a registration: the slot, and the region of its new record
    int slot_region = -1;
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
int current_record() { return slot_region(static_cast<uint32_t>(current_slot())); }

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
        const ArrayExtent* a = array_of(i);
        if (!a) continue;
        const uintptr_t base = a->base;
        const uint64_t bytes = uint64_t{a->elements} * a->size;
        for (int at = 0; at < kRegionCount; ++at) {
            const Region& r = s.regions[at];
            if (r.live && base < r.base + r.size && r.base - base < bytes) add_region(at, true);
        }
    }
}

// Hands frames to the operating system; a failed write stops the capture.
// first takes the frames of the others behind its own.
void write_frames(Buffer& first, Buffer* second = nullptr, Buffer* third = nullptr) {
    Session& s = g_session;
    Buffer* const others[] = {second, third};
    for (Buffer* more : others) {
        if (more && more->size() != 0) first.bytes(more->data(), more->size());
    }
    if (first.failed() || (second && second->failed()) || (third && third->failed()) ||
        s.scratch.failed()) {
        stop_capture("out of memory for a frame");
        return;
    }
    if (!os::write_all(s.file, first.data(), first.size())) {
        stop_capture("the capture file cannot be written");
    } else {
        s.written += first.size();
        check_file();
    }
}

}  // namespace

int slot_region(uint64_t slot_argument) {
    const int16_t slot = low16(slot_argument);
    return slot >= 0 && slot <= 3 ? g_session.slot_record[slot] : -1;
}

int32_t current_slot() {
    auto* fn = reinterpret_cast<int32_t(D5813_CALL*)(int32_t, int32_t)>(g_session.dw_current);
    return fn ? static_cast<int16_t>(fn(0, D5813_READ)) : -1;
}

// The call's frame is written before the call is forwarded, so that a call
// the real library faults in ends the capture; its return frame follows.
void* begin(int ordinal, const Arguments& args) {
    Session& s = g_session;
    // A new segment begins between calls, before this one's first frame.
    if (!segment_due()) return g_real[ordinal];
    // Field by field: the span table is large and needs no clearing.
    g_call.flags = 0;
    g_call.slot = -1;
    g_call.slot_region = -1;
    g_call.span_count = 0;
    g_call.ordinal = ordinal;
    g_call.args = args;
    g_call.row = &s.rows[ordinal];
    s.frame.clear();
    s.images.clear();
    s.after.clear();
    s.scratch.clear();
    Buffer& f = s.frame;
    const std::size_t frame_start = f.begin_frame();
    const std::size_t body_at = f.size();
    f.u8(kFrameCall);
    g_call.flags_at = f.size();
    f.u8(0);
    f.u16(static_cast<uint16_t>(ordinal));
    f.u64(++s.sequence);
    f.u32(os::thread_id());
    g_call.time_at = f.size();
    f.u64(0);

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

    void* fn = g_real[ordinal];
    if (!fn) g_call.flags |= s.have_library ? kCallUnresolved : kCallNoLibrary;
    plan_arrays(ordinal, args, fn != nullptr, g_call.flags);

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

    const std::size_t args_at = f.size();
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
    const std::size_t arrays_at = f.size();
    put_arrays_in(f);

    if (!f.failed()) {
        *f.at(g_call.flags_at) = g_call.flags;
        store_le(f.at(g_call.time_at), os::now_ns() - s.started_ns, 8);
    }
    keep_call(ordinal, args, f, body_at, host_at, args_at, arrays_at);
    f.end_frame(frame_start);
    // The images of regions new with this call go before its frame.
    if (s.images.size() != 0) {
        write_frames(s.images, &f);
    } else {
        write_frames(f);
    }
    s.images.clear();
    return fn;
}

void finish(ResultKind kind, uint64_t result, uint64_t started_ns, uint64_t ended_ns) {
    Session& s = g_session;
    // The capture stopped when the call's frame could not be written.
    if (g_state.load(std::memory_order_relaxed) != kCapturing) return;
    Buffer& f = s.frame;
    f.clear();
    const std::size_t frame_start = f.begin_frame();
    f.u8(kFrameReturn);
    const uint64_t took = ended_ns - started_ns;
    f.u32(took > 0xffffffffu ? 0xffffffffu : took);
    const std::size_t result_at = f.size();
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
    keep_return(f, result_at, library_at,
                static_cast<uint32_t>(took > 0xffffffffu ? 0xffffffffu : took));
    f.u32(0);
    uint32_t runs = 0;
    for (int i = 0; i < g_call.span_count; ++i) {
        const Span& sp = g_call.spans[i];
        if (sp.after) runs += put_changes(f, sp.at, sp.from, sp.to);
    }
    f.patch32(library_at, runs);
    put_arrays_out(f);
    if (g_fp.valid) {
        const bool kept = g_fp.mxcsr_after == g_fp.mxcsr_before && g_fp.cw_after == g_fp.cw_before;
        f.u8(kept ? kCallFieldFpKept : kCallFieldFpState);
        f.u32(g_fp.mxcsr_before);
        f.u16(g_fp.cw_before);
        if (!kept) {
            f.u32(g_fp.mxcsr_after);
            f.u16(g_fp.cw_after);
        }
        g_fp.valid = false;
    }

    if (g_call.slot >= 0) s.slot_record[g_call.slot] = g_call.slot_region;
    f.end_frame(frame_start);
    // Then the images of regions the call handed out, and the releases.
    write_frames(f, &s.images, &s.after);
}

}  // namespace d5813cap
