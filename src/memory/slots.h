// The table of four trace slots. The lookup is inline, so that every export
// reaches its record without a call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "data5813.h"
#include "memory/record_access.h"

namespace d5813 {

inline constexpr int kSlots = 4;

// Each entry is atomic so that a thread may register its own slot while
// other threads use theirs: registration compares every slot's record, and
// every export reads its slot's. On x86 these loads and stores are the plain
// moves they would be without it. The records are an array of their own, so
// that the lookup every export makes is one indexed load.
struct SlotTable {
    // Published last, with release: a thread that finds a record here also
    // finds the array addresses and record fields its registration wrote.
    std::atomic<std::byte*> record[kSlots];
    // Full array addresses: on 64-bit builds the record's 4-byte logdata and
    // lindata fields can hold only their low halves. The field stays the
    // truth, as on the DLL; these only supply the high half while they agree.
    std::atomic<void*> logdata[kSlots];
    std::atomic<void*> lindata[kSlots];
};
static_assert(std::atomic<std::byte*>::is_always_lock_free &&
                  std::atomic<void*>::is_always_lock_free,
              "slot entries must be plain loads and stores, with no lock or library call");

// Written only by registration.
extern D5813_INTERNAL SlotTable g_slots;

// The slot named by the low 16 bits of the argument, as an index that is
// kSlots or more outside 0..3: a negative int16 is 32768 or more unsigned.
inline uint16_t slot_index(d5813_arg16 slot) { return static_cast<uint16_t>(slot); }

// The record registered in the slot named by the low 16 bits of the argument,
// or null for a slot outside 0..3 or an empty one.
inline std::byte* slot_record(d5813_arg16 slot) {
    const uint16_t index = slot_index(slot);
    return index < kSlots ? g_slots.record[index].load(std::memory_order_acquire) : nullptr;
}

}  // namespace d5813
