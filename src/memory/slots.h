// The table of four trace slots. The lookup is inline, so that every export
// reaches its record without a call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"
#include "memory/record_access.h"

namespace d5813 {

inline constexpr int kSlots = 4;

struct Slot {
    std::byte* record;
    // Full array addresses: on 64-bit builds the record's 4-byte logdata and
    // lindata fields can hold only their low halves. The field stays the
    // truth, as on the DLL; these only supply the high half while they agree.
    void* logdata;
    void* lindata;
};

// Written only by registration.
extern D5813_INTERNAL Slot g_slots[kSlots];

// The entry named by the low 16 bits of the argument, or null outside 0..3:
// one unsigned compare, as a negative int16 is 32768 or more unsigned.
inline Slot* slot_entry(d5813_arg16 slot) {
    const uint16_t index = static_cast<uint16_t>(slot);
    return index < kSlots ? &g_slots[index] : nullptr;
}

// The record registered in the slot named by the low 16 bits of the argument,
// or null for a slot outside 0..3 or an empty one.
inline std::byte* slot_record(d5813_arg16 slot) {
    const Slot* entry = slot_entry(slot);
    return entry ? entry->record : nullptr;
}

}  // namespace d5813
