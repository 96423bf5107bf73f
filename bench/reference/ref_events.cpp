// Reference mixed event table accessors, search work areas and event
// extracts, and the two nested scans the trace-mix mode is compared with.
#include <algorithm>
#include <cstddef>

#include "reference.h"

namespace ref {
d5813_mix_table g_mix;
}  // namespace ref

namespace {

constexpr std::ptrdiff_t kEntry = D5813_EVENT_ENTRY_SIZE;
constexpr std::size_t kWavelen = offsetof(d5813_trace_record, mcond_wavelen);

uint32_t g_work[D5813_SEARCH_AREAS][D5813_SEARCH_AREA_WORDS];

uint32_t* area(int32_t n) {
    const uint16_t i = static_cast<uint16_t>(n);
    return i < D5813_SEARCH_AREAS ? g_work[i] : nullptr;
}

// Event entry n of a record (entry 1 at offset 1176).
const uint8_t* entry(const uint8_t* r, int32_t n) { return r + 1024 + kEntry * n; }
int16_t event_no(const uint8_t* e) { return ref::load<int16_t>(e); }

// Element i of an array of Size-byte elements exists only while i * Size
// fits in ptrdiff_t (below 2^31 on the 32-bit target): others are skipped.
template <std::size_t Size>
constexpr uint64_t kLast = static_cast<uint64_t>(PTRDIFF_MAX) / Size;

template <std::size_t Size>
bool exists(uint32_t i) {
    return i <= kLast<Size>;
}

// The end of the elements from begin to end that exist in arrays of Size.
template <std::size_t Size>
uint32_t existing_end(uint32_t begin, uint32_t end) {
    const uint64_t cut = std::min<uint64_t>(end, kLast<Size> + 1);
    return static_cast<uint32_t>(std::max<uint64_t>(cut, begin));
}

struct Addresses {
    static constexpr std::size_t kSize = sizeof(void*);
    void** out;
    void put(uint32_t i, const uint8_t* e) const {
        if (out && exists<kSize>(i)) ref::store(out + i, static_cast<const void*>(e));
    }
    void put_existing(uint32_t i, const uint8_t* e) const {
        if (out) ref::store(out + i, static_cast<const void*>(e));
    }
};
struct Copies {
    static constexpr std::size_t kSize = kEntry;
    uint8_t* out;
    void put(uint32_t i, const uint8_t* e) const {
        if (out && exists<kSize>(i)) std::memmove(out + std::size_t{kEntry} * i, e, kEntry);
    }
    void put_existing(uint32_t i, const uint8_t* e) const {
        if (out) std::memmove(out + std::size_t{kEntry} * i, e, kEntry);
    }
};

template <typename T>
void put(T* array, uint32_t i, T v) {
    if (array && exists<sizeof(T)>(i)) ref::store(array + i, v);
}

// How the trace-mix numbers are found.
enum class Numbers { table, spec_order, from_end };

bool matches(const d5813_mix_entry& m, int16_t current, int16_t ev) {
    return m.trace_no == current && m.event_no == ev;
}

// The mix_no of the last mix entry of the current slot for each event of the
// run. Events whose numbers span at most kMaxSpan values: a table over that
// span, filled in one branch-free pass over the mix entries.
void numbers_by_table(int16_t current, const int16_t* ev, uint32_t n, int32_t lo, int32_t hi,
                      int16_t* numbers, uint32_t first) {
    const int32_t mix_count = ref::g_mix.mix_count;
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    constexpr uint32_t kMaxSpan = 1024;
    if (span > kMaxSpan) {
        for (uint32_t i = 0; i < n; ++i) {
            for (int32_t j = mix_count - 1; j >= 0; --j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    put(numbers, first + i, ref::g_mix.entry[j].mix_no);
                    break;
                }
            }
        }
        return;
    }
    // mix_no as 0..65535; all ones is no entry. The last element takes every
    // entry of another slot or event number.
    uint32_t found[kMaxSpan + 1];
    std::memset(found, 0xff, sizeof(uint32_t) * span);
    // Slot and event number as one key: (slot << 16) + (event_no ^ 0x8000),
    // so that key - key(current, lo) is below span only for an entry of the
    // current slot with an event number in [lo, hi].
    const uint32_t base = static_cast<uint32_t>(static_cast<uint16_t>(current)) << 16 |
                          (static_cast<uint16_t>(lo) ^ 0x8000u);
    const d5813_mix_entry* m = ref::g_mix.entry;
    const d5813_mix_entry* const end = m + mix_count;
    for (; m != end; ++m) {
        const uint32_t pair = ref::load<uint32_t>(m);  // trace_no low, event_no high
        const uint32_t at = ((pair << 16 | pair >> 16) ^ 0x8000u) - base;
        found[std::min(at, span)] = static_cast<uint16_t>(m->mix_no);
    }
    const uint32_t n_existing = existing_end<sizeof(int16_t)>(first, first + n) - first;
    int16_t* const out = numbers + first;
    for (uint32_t i = 0; i < n_existing; ++i) {
        const uint32_t f = found[ev[i] - lo];
        if (f <= 0xffff) ref::store(out + i, static_cast<int16_t>(f));
    }
}

void numbers_by_scan(Numbers how, int16_t current, const int16_t* ev, uint32_t n, int16_t* numbers,
                     uint32_t first) {
    const int32_t mix_count = ref::g_mix.mix_count;
    for (uint32_t i = 0; i < n; ++i) {
        if (how == Numbers::spec_order) {
            for (int32_t j = 0; j < mix_count; ++j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    put(numbers, first + i, ref::g_mix.entry[j].mix_no);
                }
            }
        } else {
            for (int32_t j = mix_count - 1; j >= 0; --j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    put(numbers, first + i, ref::g_mix.entry[j].mix_no);
                    break;
                }
            }
        }
    }
}

// Elements i whose own index start + i lies in [0, limit): below 2^31 + 2^15,
// so 32-bit, as is the own index taken modulo 2^32.
struct Run {
    uint32_t begin, end;
};
Run run_of(int32_t start, int32_t count, int64_t limit) {
    const int64_t begin = std::max<int64_t>(0, -int64_t{start});
    const int64_t end = std::max(begin, std::min<int64_t>(count, limit - start));
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end)};
}
int32_t own(int32_t start, uint32_t i) {
    return static_cast<int32_t>(static_cast<uint32_t>(start) + i);
}

// Out of line: the trace mode keeps a small frame.
[[gnu::noinline]] void mixed_numbers(Numbers how, int16_t current, const uint8_t* r, int32_t start,
                                     Run run, int16_t* numbers) {
    int16_t ev[D5813_MAX_EVENTS];
    const uint32_t n = run.end - run.begin;
    const uint8_t* e = entry(r, own(start, run.begin) + 1);
    int32_t lo = INT16_MAX, hi = INT16_MIN;
    for (uint32_t k = 0; k < n; ++k, e += kEntry) {
        const int16_t v = event_no(e);
        ev[k] = v;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    if (how == Numbers::table) {
        numbers_by_table(current, ev, n, lo, hi, numbers, run.begin);
    } else {
        numbers_by_scan(how, current, ev, n, numbers, run.begin);
    }
}

template <typename Sink>
void trace_modes(bool mix_numbers, Numbers how, int32_t start, int32_t count, Sink sink,
                 int16_t* numbers, int32_t* wavelens) {
    const int16_t current = ref::g_dw_current;
    const uint8_t* r = ref::record(current);
    if (!r) return;
    const int32_t wavelen = ref::load<int32_t>(r + kWavelen);
    const Run run = run_of(start, count, D5813_MAX_EVENTS);
    if (run.end == run.begin) return;
    // The mixed event numbers are looked up before anything is written.
    if (mix_numbers) {
        if (numbers && ref::g_mix.mix_count > 0)
            mixed_numbers(how, current, r, start, run, numbers);
        numbers = nullptr;
    }
    // Elements that exist in all three arrays, then any beyond in some.
    const uint32_t existing =
        existing_end<std::max(Sink::kSize, sizeof(int32_t))>(run.begin, run.end);
    const uint8_t* e = entry(r, own(start, run.begin) + 1);
    uint32_t i = run.begin;
    if (numbers) {
        for (; i < existing; ++i, e += kEntry) {
            const int16_t number = event_no(e);
            sink.put_existing(i, e);
            if (wavelens) ref::store(wavelens + i, wavelen);
            ref::store(numbers + i, number);
        }
    } else {
        for (; i < existing; ++i, e += kEntry) {
            sink.put_existing(i, e);
            if (wavelens) ref::store(wavelens + i, wavelen);
        }
    }
    for (; i < run.end; ++i, e += kEntry) {
        const int16_t number = event_no(e);
        sink.put(i, e);
        put(wavelens, i, wavelen);
        put(numbers, i, number);
    }
}

template <typename Sink>
void mixed_mode(int32_t start, int32_t count, Sink sink, int16_t* numbers, int32_t* wavelens) {
    const Run run = run_of(start, count, D5813_MIX_CAPACITY);
    if (run.end == run.begin) return;
    // Elements that exist in all three arrays, then any beyond in some; the
    // entry's fields are read before its elements are written.
    const uint32_t existing =
        existing_end<std::max(Sink::kSize, sizeof(int32_t))>(run.begin, run.end);
    const d5813_mix_entry* m = ref::g_mix.entry + own(start, run.begin);
    uint32_t i = run.begin;
    for (; i < existing; ++i, ++m) {
        const int16_t slot = m->trace_no, ev = m->event_no, mix_no = m->mix_no;
        const uint8_t* r = ref::record(slot);
        if (!r || ev < 1 || ev > D5813_MAX_EVENTS) continue;
        const int32_t wavelen = ref::load<int32_t>(r + kWavelen);
        sink.put_existing(i, entry(r, ev));
        if (numbers) ref::store(numbers + i, mix_no);
        if (wavelens) ref::store(wavelens + i, wavelen);
    }
    for (; i < run.end; ++i, ++m) {
        const int16_t slot = m->trace_no, ev = m->event_no, mix_no = m->mix_no;
        const uint8_t* r = ref::record(slot);
        if (!r || ev < 1 || ev > D5813_MAX_EVENTS) continue;
        const int32_t wavelen = ref::load<int32_t>(r + kWavelen);
        sink.put(i, entry(r, ev));
        put(numbers, i, mix_no);
        put(wavelens, i, wavelen);
    }
}

template <typename Sink>
int32_t extract(Numbers how, int32_t mode, int32_t start, int32_t count, Sink sink,
                int16_t* numbers, int32_t* wavelens) {
    if (count <= 0) return 0;
    if (mode == 1) {
        mixed_mode(start, count, sink, numbers, wavelens);
    } else {
        trace_modes(mode != 0, how, start, count, sink, numbers, wavelens);
    }
    return 0;
}

}  // namespace

REF_EXPORT void* D5813_CALL ref_d_mixeventtable(void) { return &ref::g_mix; }

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_Mixeventnum(void) { return ref::g_mix.mix_count; }

REF_EXPORT void* D5813_CALL ref_d_Deventtbl(int32_t index) {
    const int16_t i = ref::low16(index);
    return i >= 0 ? &ref::g_mix.entry[i] : nullptr;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d_mixmixno(int32_t index) {
    const int16_t i = ref::low16(index);
    return i >= 0 ? ref::g_mix.entry[i].mix_no : int16_t{0};
}

REF_EXPORT void* D5813_CALL ref_d_autowork(int32_t n) { return area(n); }

REF_EXPORT int32_t D5813_CALL ref_d_SearworkCopy5813(int32_t dst, int32_t src) {
    uint32_t* to = area(dst);
    const uint32_t* from = area(src);
    if (to && from) std::memmove(to, from, sizeof g_work[0]);
    return ref::low16(dst);
}

REF_EXPORT int32_t D5813_CALL ref_dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                                   void** entries, int16_t* numbers,
                                                   int32_t* wavelens) {
    return extract(Numbers::table, mode, start, count, Addresses{entries}, numbers, wavelens);
}

REF_EXPORT int32_t D5813_CALL ref_dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                    void* entries, int16_t* numbers,
                                                    int32_t* wavelens) {
    return extract(Numbers::table, mode, start, count, Copies{static_cast<uint8_t*>(entries)},
                   numbers, wavelens);
}

// The trace-mix mode with its numbers from a scan of every mix entry for
// every event, in the order the rule is written (the last match wins).
REF_EXPORT int32_t D5813_CALL ref_scan_spec_order(int32_t mode, int32_t start, int32_t count,
                                                  void** entries, int16_t* numbers,
                                                  int32_t* wavelens) {
    return extract(Numbers::spec_order, mode, start, count, Addresses{entries}, numbers, wavelens);
}

// The same, each event's scan running from the last mix entry down and
// stopping at the first match.
REF_EXPORT int32_t D5813_CALL ref_scan_from_end(int32_t mode, int32_t start, int32_t count,
                                                void** entries, int16_t* numbers,
                                                int32_t* wavelens) {
    return extract(Numbers::from_end, mode, start, count, Addresses{entries}, numbers, wavelens);
}
