// The get/set rules shared by every trace-record accessor. Inline, so that
// each export is its own slot lookup and one load or store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"
#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {

inline bool writes_field(d5813_arg16 set) { return low16(set) != 0; }

// 32-bit field: a read returns the field, a write the whole slot argument.
inline int32_t access32(d5813_arg16 slot, std::size_t offset, int32_t value, d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes_field(set)) return load<int32_t>(record, offset);
    store(record, offset, value);
    return slot;
}

// Linked 32-bit field: a write through a record whose linked_cond is 1 goes
// into the records of slots 0..3, in slot order. The four records are read
// before the first store: a store into host memory cannot move a slot, and
// the compiler, not knowing that, would otherwise reload each one after the
// store before it, in a loop.
inline int32_t access32_linked(d5813_arg16 slot, std::size_t offset, int32_t value,
                               d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes_field(set)) return load<int32_t>(record, offset);
    if (load<int16_t>(record, offsetof(d5813_trace_record, linked_cond)) == 1) {
        static_assert(kSlots == 4);
        std::byte* const r0 = g_slots.record[0].load(std::memory_order_acquire);
        std::byte* const r1 = g_slots.record[1].load(std::memory_order_acquire);
        std::byte* const r2 = g_slots.record[2].load(std::memory_order_acquire);
        std::byte* const r3 = g_slots.record[3].load(std::memory_order_acquire);
        // An empty slot holds no record to receive the value.
        if (r0) store(r0, offset, value);
        if (r1) store(r1, offset, value);
        if (r2) store(r2, offset, value);
        if (r3) store(r3, offset, value);
    } else {
        store(record, offset, value);
    }
    return slot;
}

// 16-bit field: a write keeps the value's low 16 bits and returns the slot's.
inline int16_t access16(d5813_arg16 slot, std::size_t offset, d5813_arg16 value, d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes_field(set)) return load<int16_t>(record, offset);
    store(record, offset, low16(value));
    return low16(slot);
}

}  // namespace d5813
