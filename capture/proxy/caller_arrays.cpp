// The caller arrays of a call. Which elements the real library can write is
// decided here, with the library's own run and address rules
// (src/events/caller_array.h), before any of them is read: the capture
// touches no element the library would skip, so an argument that is safe
// for the library is safe for the capture.
#include "caller_arrays.h"

#include <cstring>

#include "data5813.h"
#include "events/caller_array.h"

namespace d5813cap {
namespace {

using namespace d5813_capture;

constinit ArrayExtent g_arrays[kMaxArguments];
constinit int g_ordinal = 0;
// Runs of reachable elements, u32 begin and end (absolute indices) each.
constinit Buffer g_runs;

// Each export's arrays as the previous call left them: an array in the
// next call finds at the same place is recorded as its changes only.
struct LastImage {
    uintptr_t base = 0;
    uint32_t first = 0, elements = 0, size = 0;
    unsigned char* bytes = nullptr;
    std::size_t capacity = 0;
    bool valid = false;
};
constinit LastImage g_last[kMaxOrdinal + 1][kMaxArguments];

// Event numbers of a trace-mix run, and those of them a mix entry matches.
constinit uint64_t g_wanted[65536 / 64];
constinit uint64_t g_matched[65536 / 64];

int16_t load16(uintptr_t at) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(at), 2);
    return v;
}

uint32_t run_word(std::size_t at) {
    uint32_t v;
    std::memcpy(&v, g_runs.data() + at, 4);
    return v;
}

// Appends element e to the array's runs.
void reach(ArrayExtent& a, uint32_t e) {
    if (a.runs > 0) {
        const std::size_t last = a.runs_at + 8 * (a.runs - 1);
        if (run_word(last + 4) == e) {
            store_le(g_runs.at(last + 4), e + 1, 4);
            return;
        }
    }
    g_runs.u32(e);
    g_runs.u32(e + 1);
    ++a.runs;
}

// Elements [first, end) of an extract's array that the library can write:
// false when it writes none. Mixed mode writes an element whose mix entry
// names a registered slot and an event 1..166; the trace modes write every
// element of their run (numbers in the trace-mix modes only where a mix
// entry matches); no element whose offset cannot be formed.
bool plan_extract(const ArgSpec& spec, const Arguments& args, ArrayExtent& a, uint64_t& first,
                  uint64_t& end) {
    const Session& s = g_session;
    const auto mode = static_cast<int32_t>(static_cast<uint32_t>(args.value[0]));
    const auto start = static_cast<int32_t>(static_cast<uint32_t>(args.value[1]));
    const auto count = static_cast<int32_t>(static_cast<uint32_t>(args.value[2]));
    if (count <= 0 || s.mix == 0) return false;
    const uint64_t existing = d5813::caller_array_last_index(a.size) + 1;
    a.dense = false;
    a.runs_at = g_runs.size();
    a.runs = 0;
    if (mode == D5813_EXTRACT_MIXED) {
        const d5813::Run run = d5813::clip(start, count, 0, D5813_MIX_CAPACITY - 1);
        const uint64_t stop = run.end < existing ? run.end : existing;
        for (uint64_t i = run.begin; i < stop; ++i) {
            const uintptr_t m =
                s.mix + 2 + 6 * static_cast<uintptr_t>(run.own(start, static_cast<uint32_t>(i)));
            const int16_t event = load16(m + 2);
            if (slot_region(static_cast<uint16_t>(load16(m))) >= 0 && event >= 1 &&
                event <= D5813_MAX_EVENTS)
                reach(a, static_cast<uint32_t>(i));
        }
    } else {
        const int32_t current = current_slot();
        const int record = slot_region(static_cast<uint32_t>(current));
        if (record < 0) return false;
        const d5813::Run run = d5813::clip(start, count, 0, D5813_MAX_EVENTS - 1);
        const uint32_t stop = static_cast<uint32_t>(run.end < existing ? run.end : existing);
        if (run.begin >= stop) return false;
        const bool mix_numbers = mode != D5813_EXTRACT_TRACE && !spec.element_pointer &&
                                 spec.element_bytes == sizeof(int16_t);
        if (!mix_numbers) {
            reach(a, run.begin);
            store_le(g_runs.at(a.runs_at + 4), stop, 4);
        } else {
            // The library's matching: the last mix entry of the current slot
            // with the entry's event number (entry start + 1 + i).
            const int16_t mix_count = load16(s.mix);
            if (mix_count <= 0) return false;
            const uintptr_t entry0 = s.regions[record].base + 1024 +
                                     static_cast<uintptr_t>(D5813_EVENT_ENTRY_SIZE) *
                                         static_cast<uintptr_t>(run.own(start, run.begin) + 1);
            const auto event_of = [&](uint32_t i) {
                return static_cast<uint16_t>(load16(
                    entry0 + static_cast<uintptr_t>(D5813_EVENT_ENTRY_SIZE) * (i - run.begin)));
            };
            for (uint32_t i = run.begin; i < stop; ++i) {
                const uint16_t e = event_of(i);
                g_wanted[e >> 6] |= uint64_t{1} << (e & 63);
            }
            for (int32_t j = 0; j < mix_count; ++j) {
                const uintptr_t m = s.mix + 2 + 6 * static_cast<uintptr_t>(j);
                const auto e = static_cast<uint16_t>(load16(m + 2));
                if (load16(m) == static_cast<int16_t>(current) &&
                    (g_wanted[e >> 6] >> (e & 63) & 1))
                    g_matched[e >> 6] |= uint64_t{1} << (e & 63);
            }
            for (uint32_t i = run.begin; i < stop; ++i) {
                const uint16_t e = event_of(i);
                if (g_matched[e >> 6] >> (e & 63) & 1) reach(a, i);
            }
            for (uint32_t i = run.begin; i < stop; ++i) {
                const uint16_t e = event_of(i);
                g_wanted[e >> 6] = 0;
                g_matched[e >> 6] = 0;
            }
        }
    }
    if (a.runs == 0 || g_runs.failed()) return false;
    first = run_word(a.runs_at);
    end = run_word(a.runs_at + 8 * (a.runs - 1) + 4);
    a.dense = a.runs == 1;
    return true;
}

// Calls f(from, to) for the reachable byte ranges of the array, from its
// element first.
template <typename F>
void each_range(const ArrayExtent& a, F f) {
    if (a.dense) {
        f(std::size_t{0}, static_cast<std::size_t>(a.elements) * a.size);
        return;
    }
    for (uint32_t r = 0; r < a.runs; ++r) {
        const uint32_t b = run_word(a.runs_at + 8 * r);
        const uint32_t e = run_word(a.runs_at + 8 * r + 4);
        if (b >= a.first + a.elements) break;
        const uint32_t stop = e < a.first + a.elements ? e : a.first + a.elements;
        f(static_cast<std::size_t>(b - a.first) * a.size,
          static_cast<std::size_t>(stop - a.first) * a.size);
    }
}

uintptr_t load_pointer(const unsigned char* at) {
    uintptr_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Runs of bytes that differ between now and was in [from, to), offsets
// from the first element recorded; was takes the new bytes. Returns the
// number of runs.
uint32_t put_byte_changes(Buffer& f, unsigned char* was, const unsigned char* now, std::size_t from,
                          std::size_t to) {
    uint32_t entries = 0;
    std::size_t k = from;
    while (k < to) {
        while (k < to && was[k] == now[k]) ++k;
        if (k == to) break;
        std::size_t end = k;
        while (end < to && was[end] != now[end]) ++end;
        f.u32(static_cast<uint32_t>(k));
        f.u32(static_cast<uint32_t>(end - k));
        std::memcpy(was + k, now + k, end - k);
        f.bytes(now + k, end - k);
        ++entries;
        k = end;
    }
    return entries;
}

// was, the array as the call left it, is the base of the next call's delta.
void keep_image(int i, const ArrayExtent& a, const unsigned char* was) {
    const std::size_t bytes = static_cast<std::size_t>(a.elements) * a.size;
    LastImage& last = g_last[g_ordinal][i];
    if (last.capacity < bytes) {
        os::release(last.bytes);
        last = LastImage{};
        last.bytes = static_cast<unsigned char*>(os::allocate(bytes));
        if (!last.bytes) return;
        last.capacity = bytes;
    }
    std::memcpy(last.bytes, was, bytes);
    last.base = a.base;
    last.first = a.first;
    last.elements = a.elements;
    last.size = a.size;
    last.valid = true;
}

}  // namespace

void plan_arrays(int ordinal, const Arguments& args, bool forwarded, uint8_t& flags) {
    g_ordinal = ordinal;
    g_runs.clear();
    for (ArrayExtent& a : g_arrays) a.active = false;
    // A call that reaches no library touches no array.
    if (!forwarded) return;
    const RowSpec& row = g_session.rows[ordinal];
    for (int i = 0; i < row.arguments; ++i) {
        const ArgSpec& spec = row.arg[i];
        if (spec.role != kRoleArray && spec.role != kRoleBuffer && spec.role != kRoleCell) continue;
        const auto base = static_cast<uintptr_t>(args.value[i]);
        if (base == 0) continue;
        // A slot without a record: the library leaves the caller's memory alone.
        if (row.slot_argument >= 0 && slot_region(args.value[row.slot_argument]) < 0) continue;
        ArrayExtent a;
        a.pointers = spec.element_pointer;
        a.size = spec.role == kRoleBuffer ? 1
                 : spec.element_pointer   ? sizeof(void*)
                                          : spec.element_bytes;
        uint64_t first = 0;
        uint64_t end = spec.count;
        if (spec.count_argument >= 0) {
            const auto c =
                static_cast<int32_t>(static_cast<uint32_t>(args.value[spec.count_argument]));
            end = c > 0 ? static_cast<uint64_t>(c) : 0;
        }
        if (row.special == kExtract && !plan_extract(spec, args, a, first, end)) continue;
        if ((end - first) * a.size > kMaxArrayBytes) {
            end = first + kMaxArrayBytes / a.size;
            flags |= kCallTruncated;
        }
        if (end <= first) continue;
        a.first = static_cast<uint32_t>(first);
        a.elements = static_cast<uint32_t>(end - first);
        a.base = base + static_cast<uintptr_t>(first) * a.size;
        a.active = true;
        g_arrays[i] = a;
    }
}

const ArrayExtent* array_of(int i) {
    return i >= 0 && i < kMaxArguments && g_arrays[i].active ? &g_arrays[i] : nullptr;
}

void put_arrays_in(Buffer& f) {
    Session& s = g_session;
    const std::size_t count_at = f.size();
    f.u32(0);
    uint32_t count = 0;
    for (int i = 0; i < kMaxArguments; ++i) {
        ArrayExtent& a = g_arrays[i];
        if (!a.active) continue;
        const std::size_t bytes = static_cast<std::size_t>(a.elements) * a.size;
        a.scratch_at = s.scratch.size();
        unsigned char* img = s.scratch.extend(bytes);
        if (!img) return;
        if (a.dense) {
            std::memcpy(img, reinterpret_cast<const void*>(a.base), bytes);
        } else {
            std::memset(img, 0, bytes);
            each_range(a, [&](std::size_t from, std::size_t to) {
                std::memcpy(img + from, reinterpret_cast<const void*>(a.base + from), to - from);
            });
        }
        const LastImage& last = g_last[g_ordinal][i];
        const bool delta = !a.pointers && last.valid && last.base == a.base &&
                           last.first == a.first && last.elements == a.elements &&
                           last.size == a.size;
        f.u8(static_cast<uint8_t>(i));
        f.u8(a.pointers ? kArrayPointers : delta ? kArrayBytesDelta : kArrayBytes);
        f.u32(a.first);
        f.u32(a.elements);
        f.u32(a.size);
        if (a.pointers) {
            for (uint32_t e = 0; e < a.elements; ++e)
                put_ref(f, resolve(load_pointer(img + static_cast<std::size_t>(e) * a.size)));
        } else if (delta) {
            // The previous image takes this call's bytes as it goes.
            const std::size_t n_at = f.size();
            f.u32(0);
            const uint32_t n = put_byte_changes(f, last.bytes, img, 0, bytes);
            f.patch32(n_at, n);
        } else {
            f.bytes(img, bytes);
        }
        ++count;
    }
    f.patch32(count_at, count);
}

void put_arrays_whole(Buffer& f) {
    Session& s = g_session;
    const std::size_t count_at = f.size();
    f.u32(0);
    uint32_t count = 0;
    for (int i = 0; i < kMaxArguments; ++i) {
        const ArrayExtent& a = g_arrays[i];
        if (!a.active || s.scratch.failed()) continue;
        const unsigned char* img = s.scratch.at(a.scratch_at);
        f.u8(static_cast<uint8_t>(i));
        f.u8(a.pointers ? kArrayPointers : kArrayBytes);
        f.u32(a.first);
        f.u32(a.elements);
        f.u32(a.size);
        if (a.pointers) {
            for (uint32_t e = 0; e < a.elements; ++e)
                put_ref(f, resolve(load_pointer(img + static_cast<std::size_t>(e) * a.size)));
        } else {
            f.bytes(img, static_cast<std::size_t>(a.elements) * a.size);
        }
        ++count;
    }
    f.patch32(count_at, count);
}

// An array the call left as it found it has no entry: the readers take it
// as unchanged.
void put_arrays_out(Buffer& f) {
    Session& s = g_session;
    const std::size_t count_at = f.size();
    f.u32(0);
    uint32_t count = 0;
    for (int i = 0; i < kMaxArguments; ++i) {
        const ArrayExtent& a = g_arrays[i];
        if (!a.active || s.scratch.failed()) continue;
        unsigned char* was = s.scratch.at(a.scratch_at);
        const auto* now = reinterpret_cast<const unsigned char*>(a.base);
        const std::size_t entry_at = f.size();
        f.u8(static_cast<uint8_t>(i));
        f.u8(a.pointers ? kArrayPointers : kArrayBytes);
        const std::size_t entries_at = f.size();
        f.u32(0);
        uint32_t entries = 0;
        if (a.pointers) {
            each_range(a, [&](std::size_t from, std::size_t to) {
                for (std::size_t at = from; at < to; at += a.size) {
                    if (std::memcmp(was + at, now + at, a.size) == 0) continue;
                    const Ref ref = resolve(load_pointer(now + at));
                    know_area(ref);
                    f.u32(static_cast<uint32_t>(a.first + at / a.size));
                    put_ref(f, ref);
                    ++entries;
                }
            });
        } else {
            each_range(a, [&](std::size_t from, std::size_t to) {
                entries += put_byte_changes(f, was, now, from, to);
            });
            keep_image(i, a, was);
        }
        if (entries == 0) {
            f.truncate(entry_at);
            continue;
        }
        f.patch32(entries_at, entries);
        ++count;
    }
    f.patch32(count_at, count);
}

void release_arrays() {
    for (auto& row : g_last) {
        for (LastImage& last : row) {
            os::release(last.bytes);
            last = LastImage{};
        }
    }
}

}  // namespace d5813cap
