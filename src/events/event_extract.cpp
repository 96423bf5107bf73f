// The event extracts: runs of events in the trace, mixed and trace-mix modes,
// delivered as entry addresses (dg_GetEventTable) or entry copies
// (dg_GetEventTable2).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "events/caller_array.h"
#include "events/mix_lookup.h"
#include "memory/common_block.h"
#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {
namespace {

constexpr std::ptrdiff_t kEntrySize = D5813_EVENT_ENTRY_SIZE;
constexpr std::size_t kWavelen = offsetof(d5813_trace_record, mcond_wavelen);

using Numbers = CallerArray<sizeof(int16_t)>;
using Wavelens = CallerArray<sizeof(int32_t)>;

// Event entry n (1..166) of a record.
const std::byte* event_entry(const std::byte* record, int32_t n) {
    return record + 1024 + kEntrySize * n;
}

int16_t event_no(const std::byte* entry) { return load<int16_t>(entry, 0); }

struct AddressSink {
    CallerArray<sizeof(void*)> entries;
    void put(uint32_t i, const std::byte* entry) const {
        put_element(entries, i, static_cast<void*>(const_cast<std::byte*>(entry)));
    }
};

struct CopySink {
    CallerArray<D5813_EVENT_ENTRY_SIZE> entries;
    void put(uint32_t i, const std::byte* entry) const { entries.write(i, entry); }
};

// Indices i in [0, count) whose own index start + i lies in [first, last].
// For first >= 0 and last < 2^15 they lie below 2^31 + 2^15, so they and the
// own indices are 32-bit quantities on every target.
struct Run {
    uint32_t begin;
    uint32_t end;
    // start + i, the index the element stands for: exact in 32-bit modular
    // arithmetic, as the true value lies in [first, last].
    int32_t own(int32_t start, uint32_t i) const {
        return static_cast<int32_t>(static_cast<uint32_t>(start) + i);
    }
};
Run clip(int32_t start, int32_t count, int64_t first, int64_t last) {
    const int64_t begin = std::max<int64_t>(0, first - start);
    const int64_t end = std::min<int64_t>(count, last - start + 1);
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(std::max(begin, end))};
}

// Mixed event numbers over a run whose event numbers span at most this many
// values come from a table indexed by event number; wider runs use the
// lookup table.
constexpr uint32_t kDirectSpan = 1024;

// One pass over the mix entries into a table over [lowest, lowest + span):
// every entry stores, entries of another slot or event number into the spare
// last element, so the pass has no branch to mispredict on a mixed table. The
// last match of each event stays.
void direct_numbers(int16_t current, const int16_t* keys, uint32_t n, int16_t lowest, uint32_t span,
                    uint32_t first, const Numbers& numbers) {
    constexpr int32_t kNone = INT32_MIN;  // no int16 mix_no
    int32_t found[kDirectSpan + 1];
    std::fill(found, found + span, kNone);
    // mix_count is positive here. The pass runs on an end pointer: one
    // register fewer on the 32-bit target.
    const d5813_mix_entry* end = g_common.mix.entry + g_common.mix.mix_count;
    for (const d5813_mix_entry* m = g_common.mix.entry; m != end; ++m) {
        // Another slot's entry (all ones) or an event number outside the run
        // goes to the spare element: no branch.
        const uint32_t other = 0u - static_cast<uint32_t>(m->trace_no != current);
        const uint32_t at = static_cast<uint32_t>(m->event_no - lowest) | other;
        found[std::min(at, span)] = m->mix_no;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t mix_no = found[keys[k] - lowest];
        if (mix_no != kNone) put_element(numbers, first + k, static_cast<int16_t>(mix_no));
    }
}

// The trace-mix numbers of the run: one pass over the mix entries of the
// current slot, where the last match of each event wins; unmatched elements
// keep what the caller left. Every event number is read before the first
// element is written, so a numbers array laid over the record cannot change
// what is looked up.
void trace_mix_numbers(int16_t current, const std::byte* record, int32_t start, Run run,
                       const Numbers& numbers) {
    const d5813_mix_table& mix = g_common.mix;
    const uint32_t n = run.end - run.begin;
    if (mix.mix_count <= 0 || n == 0) return;  // nothing can match
    int16_t keys[D5813_MAX_EVENTS];
    for (uint32_t k = 0; k < n; ++k) {
        keys[k] = event_no(event_entry(record, run.own(start, run.begin + k) + 1));
    }
    const auto [lowest, highest] = std::minmax_element(keys, keys + n);
    const uint32_t span = static_cast<uint32_t>(*highest - *lowest) + 1;
    if (span <= kDirectSpan) {
        direct_numbers(current, keys, n, *lowest, span, run.begin, numbers);
        return;
    }
    MixLookup lookup(n);
    for (uint32_t k = 0; k < n; ++k) lookup.want(keys[k]);
    for (int32_t j = 0; j < mix.mix_count; ++j) {
        const d5813_mix_entry& m = mix.entry[j];
        if (m.trace_no == current) lookup.offer(m.event_no, m.mix_no);
    }
    for (uint32_t k = 0; k < n; ++k) {
        int16_t mix_no;
        if (lookup.find(keys[k], mix_no)) put_element(numbers, run.begin + k, mix_no);
    }
}

template <typename Sink>
void trace_modes(bool with_mix_numbers, int32_t start, int32_t count, const Sink& sink,
                 Numbers numbers, const Wavelens& wavelens) {
    const int16_t current = g_common.dw_current;
    const std::byte* record = slot_record(current);
    if (!record) return;
    const int32_t wavelen = load<int32_t>(record, kWavelen);
    // Element i is event entry start + 1 + i; entries 1..166 exist.
    const Run run = clip(start, count, 0, D5813_MAX_EVENTS - 1);

    if (with_mix_numbers) {
        // These numbers come from the mixed event table, not the entries.
        if (numbers) trace_mix_numbers(current, record, start, run, numbers);
        numbers = Numbers(nullptr);
    }
    for (uint32_t i = run.begin; i < run.end; ++i) {
        const std::byte* entry = event_entry(record, run.own(start, i) + 1);
        const int16_t number = event_no(entry);
        sink.put(i, entry);
        put_element(wavelens, i, wavelen);
        put_element(numbers, i, number);
    }
}

template <typename Sink>
void mixed_mode(int32_t start, int32_t count, const Sink& sink, const Numbers& numbers,
                const Wavelens& wavelens) {
    const d5813_mix_table& mix = g_common.mix;
    const Run run = clip(start, count, 0, D5813_MIX_CAPACITY - 1);
    for (uint32_t i = run.begin; i < run.end; ++i) {
        const d5813_mix_entry m = mix.entry[run.own(start, i)];
        const std::byte* record = slot_record(m.trace_no);
        if (!record || m.event_no < 1 || m.event_no > D5813_MAX_EVENTS) continue;
        const int32_t wavelen = load<int32_t>(record, kWavelen);
        sink.put(i, event_entry(record, m.event_no));
        put_element(numbers, i, m.mix_no);
        put_element(wavelens, i, wavelen);
    }
}

template <typename Sink>
int32_t extract(int32_t mode, int32_t start, int32_t count, const Sink& sink, int16_t* numbers,
                int32_t* wavelens) {
    if (count <= 0) return 0;
    const Numbers number_array(numbers);
    const Wavelens wavelen_array(wavelens);
    if (mode == 1) {
        mixed_mode(start, count, sink, number_array, wavelen_array);
    } else {
        trace_modes(mode != 0, start, count, sink, number_array, wavelen_array);
    }
    return 0;
}

}  // namespace
}  // namespace d5813

extern "C" {

int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count, void** entries,
                                    int16_t* numbers, int32_t* wavelens) {
    const d5813::AddressSink sink{d5813::CallerArray<sizeof(void*)>(entries)};
    return d5813::extract(mode, start, count, sink, numbers, wavelens);
}

int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count, void* entries,
                                     int16_t* numbers, int32_t* wavelens) {
    const d5813::CopySink sink{d5813::CallerArray<D5813_EVENT_ENTRY_SIZE>(entries)};
    return d5813::extract(mode, start, count, sink, numbers, wavelens);
}

}  // extern "C"
