// Reference mixed event table accessors, search work areas and event
// extracts, and the two nested scans the trace-mix mode is compared with.
#include <algorithm>
#include <cstddef>

#include "reference.h"

namespace ref {
d5813_mix_table g_mix;
}  // namespace ref

namespace {

constexpr int64_t kEntry = D5813_EVENT_ENTRY_SIZE;
constexpr std::size_t kWavelen = offsetof(d5813_trace_record, mcond_wavelen);

uint32_t g_work[D5813_SEARCH_AREAS][D5813_SEARCH_AREA_WORDS];

uint32_t* area(int32_t n) {
    const uint16_t i = static_cast<uint16_t>(n);
    return i < D5813_SEARCH_AREAS ? g_work[i] : nullptr;
}

// Event entry n of a record (entry 1 at offset 1176).
const uint8_t* entry(const uint8_t* r, int64_t n) { return r + 1024 + kEntry * n; }
int16_t event_no(const uint8_t* e) { return ref::load<int16_t>(e); }

struct Addresses {
    void** out;
    void put(int64_t i, const uint8_t* e) const {
        if (out) ref::store(out + i, static_cast<const void*>(e));
    }
};
struct Copies {
    uint8_t* out;
    void put(int64_t i, const uint8_t* e) const {
        if (out) std::memcpy(out + kEntry * i, e, kEntry);
    }
};

// How the trace-mix numbers are found.
enum class Numbers { table, spec_order, from_end };

bool matches(const d5813_mix_entry& m, int16_t current, int16_t ev) {
    return m.trace_no == current && m.event_no == ev;
}

// The mix_no of the last mix entry of the current slot for each event of the
// run, through a table over the run's range of event numbers; one branch-free
// pass over the mix entries.
void numbers_by_table(int16_t current, const int16_t* ev, int64_t n, int16_t* numbers,
                      int64_t first) {
    const int32_t mix_count = ref::g_mix.mix_count;
    if (mix_count <= 0 || n == 0) return;
    const auto [lo, hi] = std::minmax_element(ev, ev + n);
    const uint32_t span = static_cast<uint32_t>(*hi - *lo) + 1;
    constexpr uint32_t kMaxSpan = 1024;
    if (span > kMaxSpan) {
        for (int64_t i = 0; i < n; ++i) {
            for (int32_t j = mix_count - 1; j >= 0; --j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    ref::store(numbers + first + i, ref::g_mix.entry[j].mix_no);
                    break;
                }
            }
        }
        return;
    }
    constexpr int32_t kNone = -1 << 16;
    int32_t found[kMaxSpan + 1];  // the last one takes every other entry
    std::fill(found, found + span, kNone);
    const int16_t base = *lo;
    for (int32_t j = 0; j < mix_count; ++j) {
        const d5813_mix_entry& m = ref::g_mix.entry[j];
        const uint32_t at = static_cast<uint32_t>(m.event_no - base);
        found[m.trace_no == current && at < span ? at : span] = m.mix_no;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int32_t f = found[ev[i] - base];
        if (f != kNone) ref::store(numbers + first + i, static_cast<int16_t>(f));
    }
}

void numbers_by_scan(Numbers how, int16_t current, const int16_t* ev, int64_t n, int16_t* numbers,
                     int64_t first) {
    const int32_t mix_count = ref::g_mix.mix_count;
    for (int64_t i = 0; i < n; ++i) {
        if (how == Numbers::spec_order) {
            for (int32_t j = 0; j < mix_count; ++j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    ref::store(numbers + first + i, ref::g_mix.entry[j].mix_no);
                }
            }
        } else {
            for (int32_t j = mix_count - 1; j >= 0; --j) {
                if (matches(ref::g_mix.entry[j], current, ev[i])) {
                    ref::store(numbers + first + i, ref::g_mix.entry[j].mix_no);
                    break;
                }
            }
        }
    }
}

template <typename Sink>
void trace_modes(bool mix_numbers, Numbers how, int32_t start, int32_t count, Sink sink,
                 int16_t* numbers, int32_t* wavelens) {
    const int16_t current = ref::g_dw_current;
    const uint8_t* r = ref::record(current);
    if (!r) return;
    const int32_t wavelen = ref::load<int32_t>(r + kWavelen);
    // Elements whose entry start + 1 + i is one of 1..166.
    const int64_t begin = std::max<int64_t>(0, -int64_t{start});
    const int64_t end =
        std::max(begin, std::min<int64_t>(count, int64_t{D5813_MAX_EVENTS} - start));
    for (int64_t i = begin; i < end; ++i) {
        const uint8_t* e = entry(r, start + 1 + i);
        sink.put(i, e);
        if (wavelens) ref::store(wavelens + i, wavelen);
        if (numbers && !mix_numbers) ref::store(numbers + i, event_no(e));
    }
    if (!mix_numbers || !numbers || end == begin) return;
    int16_t ev[D5813_MAX_EVENTS];
    for (int64_t i = begin; i < end; ++i) ev[i - begin] = event_no(entry(r, start + 1 + i));
    if (how == Numbers::table) {
        numbers_by_table(current, ev, end - begin, numbers, begin);
    } else {
        numbers_by_scan(how, current, ev, end - begin, numbers, begin);
    }
}

template <typename Sink>
void mixed_mode(int32_t start, int32_t count, Sink sink, int16_t* numbers, int32_t* wavelens) {
    const int64_t begin = std::max<int64_t>(0, -int64_t{start});
    const int64_t end =
        std::max(begin, std::min<int64_t>(count, int64_t{D5813_MIX_CAPACITY} - start));
    for (int64_t i = begin; i < end; ++i) {
        const d5813_mix_entry& m = ref::g_mix.entry[start + i];
        const uint8_t* r = ref::record(m.trace_no);
        if (!r || m.event_no < 1 || m.event_no > D5813_MAX_EVENTS) continue;
        sink.put(i, entry(r, m.event_no));
        if (numbers) ref::store(numbers + i, m.mix_no);
        if (wavelens) ref::store(wavelens + i, ref::load<int32_t>(r + kWavelen));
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

REF_EXPORT int16_t D5813_CALL ref_d2_Mixeventnum(void) { return ref::g_mix.mix_count; }

REF_EXPORT void* D5813_CALL ref_d_Deventtbl(int32_t index) {
    const int16_t i = ref::low16(index);
    return i >= 0 ? &ref::g_mix.entry[i] : nullptr;
}

REF_EXPORT int16_t D5813_CALL ref_d_mixmixno(int32_t index) {
    const int16_t i = ref::low16(index);
    return i >= 0 ? ref::g_mix.entry[i].mix_no : int16_t{0};
}

REF_EXPORT void* D5813_CALL ref_d_autowork(int32_t n) { return area(n); }

REF_EXPORT int32_t D5813_CALL ref_d_SearworkCopy5813(int32_t dst, int32_t src) {
    uint32_t* to = area(dst);
    const uint32_t* from = area(src);
    if (to && from && to != from) std::memcpy(to, from, sizeof g_work[0]);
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
