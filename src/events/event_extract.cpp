// The event extracts: runs of events in the trace, mixed and trace-mix modes,
// delivered as entry addresses (dg_GetEventTable) or entry copies
// (dg_GetEventTable2).
#include <algorithm>
#include <bit>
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
    using Array = CallerArray<sizeof(void*)>;
    Array entries;
    void put(uint32_t i, const std::byte* entry) const {
        put_element(entries, i, static_cast<void*>(const_cast<std::byte*>(entry)));
    }
    void put_existing(uint32_t i, const std::byte* entry) const {
        d5813::put_existing(entries, i, static_cast<void*>(const_cast<std::byte*>(entry)));
    }
};

struct CopySink {
    using Array = CallerArray<D5813_EVENT_ENTRY_SIZE>;
    Array entries;
    void put(uint32_t i, const std::byte* entry) const { entries.write(i, entry); }
    void put_existing(uint32_t i, const std::byte* entry) const {
        entries.write_existing(i, entry);
    }
};

// The event numbers of a trace-mode run, read before anything is written, so
// that a numbers array laid over the record cannot change what is looked up;
// with their bounds, found in the same pass.
struct RunEvents {
    int16_t event_no[D5813_MAX_EVENTS];
    uint32_t n;
    int32_t lowest;
    int32_t highest;

    // n entries (1..166) from the first, 152 bytes apart.
    RunEvents(const std::byte* first, uint32_t count)
        : n(count), lowest(INT16_MAX), highest(INT16_MIN) {
        const std::byte* entry = first;
        for (uint32_t k = 0; k < n; ++k, entry += kEntrySize) {
            const int16_t no = d5813::event_no(entry);
            event_no[k] = no;
            lowest = no < lowest ? no : lowest;  // selects, not branches
            highest = no > highest ? no : highest;
        }
    }
};

// Mixed event numbers over a run whose event numbers span at most this many
// values come from a table indexed by event number; wider runs use the
// lookup table.
constexpr uint32_t kDirectSpan = 1024;

// A mix entry's slot and event number as one 32-bit key: the slot in the
// high half, the event number with its sign bit flipped in the low half, so
// that the halves order as the int16 values do. For a current slot c and a
// run of event numbers [lowest, lowest + span), key(m) - key(c, lowest) is
// then the event's place in the run when m names slot c and an event of the
// run, and span or more otherwise: the difference of the low halves lies in
// [0, span) only for those events (with a borrow it is at least span, since
// lowest + span - 1 fits int16), and another slot leaves the high half
// nonzero.
constexpr uint32_t key(int16_t trace_no, int16_t event_no) {
    return static_cast<uint32_t>(static_cast<uint16_t>(trace_no)) << 16 |
           (static_cast<uint16_t>(event_no) ^ 0x8000u);
}

// The same from a mix entry's first four bytes (trace_no, then event_no) in
// one load: little-endian, so trace_no is the low half until rotated.
uint32_t key(const d5813_mix_entry* m) {
    static_assert(std::endian::native == std::endian::little);
    static_assert(offsetof(d5813_mix_entry, event_no) == 2);
    return std::rotl(load<uint32_t>(reinterpret_cast<const std::byte*>(m), 0), 16) ^ 0x8000u;
}

// One pass over the mix entries into a table over [lowest, lowest + span):
// every entry stores, entries of another slot or event number into the spare
// last element, so the pass has no branch to mispredict on a mixed table. The
// last match of each event stays. The table holds mix_no as 0..65535 and all
// ones for no match, so that it is cleared as one block.
void direct_numbers(int16_t current, const RunEvents& keys, uint32_t first,
                    const Numbers& numbers) {
    constexpr uint32_t kNone = UINT32_MAX;
    const uint32_t span = static_cast<uint32_t>(keys.highest - keys.lowest) + 1;
    uint32_t found[kDirectSpan + 1];
    std::memset(found, 0xff, sizeof(uint32_t) * span);
    const uint32_t base = key(current, static_cast<int16_t>(keys.lowest));
    // mix_count is positive here. The pass runs on an end pointer: one
    // register fewer on the 32-bit target.
    const d5813_mix_entry* end = g_common.mix.entry + g_common.mix.mix_count;
    for (const d5813_mix_entry* m = g_common.mix.entry; m != end; ++m) {
        found[std::min(key(m) - base, span)] = static_cast<uint16_t>(m->mix_no);
    }
    // A local copy: the compiler then keeps the array's address in a register
    // across the element stores.
    const Numbers out = numbers;
    const uint32_t n = Numbers::existing_end(first, first + keys.n) - first;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t mix_no = found[keys.event_no[k] - keys.lowest];
        if (mix_no != kNone) put_existing(out, first + k, static_cast<int16_t>(mix_no));
    }
}

// The trace-mix numbers of the run from its first entry: one pass over the
// mix entries of the current slot, where the last match of each event wins;
// unmatched elements keep what the caller left.
void trace_mix_numbers(int16_t current, const std::byte* first, Run run, const Numbers& numbers) {
    const d5813_mix_table& mix = g_common.mix;
    if (mix.mix_count <= 0) return;  // nothing can match
    const RunEvents keys(first, run.end - run.begin);
    if (static_cast<uint32_t>(keys.highest - keys.lowest) < kDirectSpan) {
        direct_numbers(current, keys, run.begin, numbers);
        return;
    }
    MixLookup lookup(keys.n);
    for (uint32_t k = 0; k < keys.n; ++k) lookup.want(keys.event_no[k]);
    for (int32_t j = 0; j < mix.mix_count; ++j) {
        const d5813_mix_entry& m = mix.entry[j];
        if (m.trace_no == current) lookup.offer(m.event_no, m.mix_no);
    }
    for (uint32_t k = 0; k < keys.n; ++k) {
        int16_t mix_no;
        if (lookup.find(keys.event_no[k], mix_no)) put_element(numbers, run.begin + k, mix_no);
    }
}

// Delivers the run's entries from the first, with the wavelength and, when
// numbers is not null, each entry's own event number. Each element's number
// is read before its entry is delivered, as an entries buffer may lie over
// the record.
template <typename Sink>
void deliver(const std::byte* first, Run run, const Sink& sink, const Numbers& numbers,
             const Wavelens& wavelens, int32_t wavelen) {
    // Local copies stay in registers across the element stores.
    const Sink out = sink;
    const Numbers own_numbers = numbers;
    const Wavelens wavelen_out = wavelens;
    // The elements that exist in all three arrays take no check each; those
    // beyond, which exist in some arrays at most, go one at a time.
    const uint32_t existing = std::min({Sink::Array::existing_end(run.begin, run.end),
                                        Numbers::existing_end(run.begin, run.end),
                                        Wavelens::existing_end(run.begin, run.end)});
    const std::byte* entry = first;
    uint32_t i = run.begin;
    if (own_numbers) {
        for (; i < existing; ++i, entry += kEntrySize) {
            const int16_t number = event_no(entry);
            out.put_existing(i, entry);
            put_existing(wavelen_out, i, wavelen);
            put_existing(own_numbers, i, number);
        }
    } else {
        for (; i < existing; ++i, entry += kEntrySize) {
            out.put_existing(i, entry);
            put_existing(wavelen_out, i, wavelen);
        }
    }
    for (; i < run.end; ++i, entry += kEntrySize) {
        const int16_t number = event_no(entry);
        out.put(i, entry);
        put_element(wavelen_out, i, wavelen);
        put_element(own_numbers, i, number);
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
    if (run.begin == run.end) return;
    const std::byte* first = event_entry(record, run.own(start, run.begin) + 1);

    if (with_mix_numbers) {
        // These numbers come from the mixed event table, not the entries.
        if (numbers) trace_mix_numbers(current, first, run, numbers);
        numbers = Numbers(nullptr);
    }
    deliver(first, run, sink, numbers, wavelens, wavelen);
}

// Mixed-mode element i, from mix entry m. Its three fields are read before
// anything is written, as an output array may lie over the mixed event
// table. Existing: the element exists in all three arrays (no check).
template <bool Existing, typename Sink>
[[gnu::always_inline]] inline void mixed_element(uint32_t i, const d5813_mix_entry* m,
                                                 const Sink& out, const Numbers& numbers,
                                                 const Wavelens& wavelens) {
    const int16_t trace_no = m->trace_no, event = m->event_no, mix_no = m->mix_no;
    const std::byte* record = slot_record(trace_no);
    if (!record || event < 1 || event > D5813_MAX_EVENTS) return;
    const int32_t wavelen = load<int32_t>(record, kWavelen);
    if constexpr (Existing) {
        out.put_existing(i, event_entry(record, event));
        put_existing(numbers, i, mix_no);
        put_existing(wavelens, i, wavelen);
    } else {
        out.put(i, event_entry(record, event));
        put_element(numbers, i, mix_no);
        put_element(wavelens, i, wavelen);
    }
}

// The run's mix entries, each delivered from the slot and event it names;
// as in deliver(), the elements that exist in all three arrays go first,
// with local copies of the arrays that stay in registers.
template <typename Sink>
void mixed_mode(int32_t start, int32_t count, const Sink& sink, const Numbers& numbers,
                const Wavelens& wavelens) {
    const Run run = clip(start, count, 0, D5813_MIX_CAPACITY - 1);
    if (run.begin == run.end) return;  // the first entry would lie outside the table
    const Sink out = sink;
    const Numbers number_out = numbers;
    const Wavelens wavelen_out = wavelens;
    const uint32_t existing = std::min({Sink::Array::existing_end(run.begin, run.end),
                                        Numbers::existing_end(run.begin, run.end),
                                        Wavelens::existing_end(run.begin, run.end)});
    const d5813_mix_entry* m = g_common.mix.entry + run.own(start, run.begin);
    uint32_t i = run.begin;
    for (; i < existing; ++i, ++m) mixed_element<true>(i, m, out, number_out, wavelen_out);
    for (; i < run.end; ++i, ++m) mixed_element<false>(i, m, out, number_out, wavelen_out);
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
