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

constexpr int64_t kEntrySize = D5813_EVENT_ENTRY_SIZE;
constexpr std::size_t kWavelen = offsetof(d5813_trace_record, mcond_wavelen);

using Numbers = CallerArray<sizeof(int16_t)>;
using Wavelens = CallerArray<sizeof(int32_t)>;

// Event entry n (1..166) of a record.
const std::byte* event_entry(const std::byte* record, int64_t n) {
    return record + 1024 + kEntrySize * n;
}

int16_t event_no(const std::byte* entry) { return load<int16_t>(entry, 0); }

struct AddressSink {
    CallerArray<sizeof(void*)> entries;
    void put(int64_t i, const std::byte* entry) const {
        put_element(entries, i, static_cast<void*>(const_cast<std::byte*>(entry)));
    }
};

struct CopySink {
    CallerArray<D5813_EVENT_ENTRY_SIZE> entries;
    void put(int64_t i, const std::byte* entry) const { entries.write(i, entry); }
};

// Indices i in [0, count) whose own index start + i lies in [first, last].
struct Run {
    int64_t begin;
    int64_t end;
};
Run clip(int32_t start, int32_t count, int64_t first, int64_t last) {
    const int64_t begin = std::max<int64_t>(0, first - start);
    const int64_t end = std::min<int64_t>(count, last - start + 1);
    return {begin, std::max(begin, end)};
}

// The trace-mix numbers of the run: one pass over the mix entries of the
// current slot, where the last match of each event wins; unmatched elements
// keep what the caller left. Every event number is read before the first
// element is written, so a numbers array laid over the record cannot change
// what is looked up.
void trace_mix_numbers(int16_t current, const std::byte* record, int32_t start, Run run,
                       const Numbers& numbers) {
    int16_t keys[D5813_MAX_EVENTS];
    const int64_t n = run.end - run.begin;
    MixLookup lookup(n);
    for (int64_t k = 0; k < n; ++k) {
        keys[k] = event_no(event_entry(record, start + 1 + run.begin + k));
        lookup.want(keys[k]);
    }
    const d5813_mix_table& mix = g_common.mix;
    for (int32_t j = 0; j < mix.mix_count; ++j) {
        const d5813_mix_entry& m = mix.entry[j];
        if (m.trace_no == current) lookup.offer(m.event_no, m.mix_no);
    }
    for (int64_t k = 0; k < n; ++k) {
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
    for (int64_t i = run.begin; i < run.end; ++i) {
        const std::byte* entry = event_entry(record, start + 1 + i);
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
    for (int64_t i = run.begin; i < run.end; ++i) {
        const d5813_mix_entry m = mix.entry[start + i];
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
