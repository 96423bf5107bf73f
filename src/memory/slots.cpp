// Slot table, registration and the address functions.
#include "memory/slots.h"

#include <atomic>
#include <cstdint>

#include "memory/record_access.h"

namespace d5813 {

// Constant-initialised: the DLL runs no constructors at load.
constinit SlotTable g_slots;

namespace {

// Address of a block inside the slot's record; the record is not read.
void* block(d5813_arg16 slot, std::size_t offset) {
    std::byte* record = slot_record(slot);
    return record ? record + offset : nullptr;
}

uint32_t low32(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// What the record's field holds now. A host that rewrote the field, or a
// registration of the same record in another slot, leaves the kept address
// stale, and then the field alone answers, as on the 32-bit target.
void* array_address(d5813_arg16 slot, std::size_t field, const std::atomic<void*> (&full)[kSlots]) {
    const std::byte* record = slot_record(slot);
    if (!record) return nullptr;
    const uint32_t value = load<uint32_t>(record, field);
    void* kept = full[slot_index(slot)].load(std::memory_order_relaxed);
    if (sizeof(void*) > 4 && low32(kept) == value) return kept;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

void keep_arrays(uint16_t index, void* logdata, void* lindata) {
    g_slots.logdata[index].store(logdata, std::memory_order_relaxed);
    g_slots.lindata[index].store(lindata, std::memory_order_relaxed);
}

}  // namespace
}  // namespace d5813

using d5813::block;

extern "C" {

void* D5813_CALL d_SetAddr5813(d5813_arg16 slot, void* record, void* logdata, void* lindata) {
    using d5813::g_slots;
    const uint16_t index = d5813::slot_index(slot);
    if (index >= d5813::kSlots) return nullptr;
    if (!record) {
        g_slots.record[index].store(nullptr, std::memory_order_release);
        d5813::keep_arrays(index, nullptr, nullptr);
        return nullptr;
    }
    auto* bytes = static_cast<std::byte*>(record);
    d5813::store(bytes, offsetof(d5813_trace_record, logdata), d5813::low32(logdata));
    d5813::store(bytes, offsetof(d5813_trace_record, lindata), d5813::low32(lindata));
    d5813::keep_arrays(index, logdata, lindata);
    // The record's fields now name these arrays for every slot that holds it.
    // Other slots are only read unless they hold this record, so threads
    // registering records of their own never write each other's entries.
    for (uint16_t other = 0; other < d5813::kSlots; ++other) {
        if (g_slots.record[other].load(std::memory_order_relaxed) == bytes) {
            d5813::keep_arrays(other, logdata, lindata);
        }
    }
    g_slots.record[index].store(bytes, std::memory_order_release);
    return record;
}

// The record itself: its comdata block is at offset 0.
void* D5813_CALL d_comdata(d5813_arg16 slot) { return d5813::slot_record(slot); }
void* D5813_CALL d_wlninfo(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, wlninfo));
}
void* D5813_CALL d_com_waveari(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, com_waveari));
}
void* D5813_CALL d_att1(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, att1_newtuna));
}
void* D5813_CALL d_att2(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, att2));
}
void* D5813_CALL d_errinfo(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, at_lossnum));
}
void* D5813_CALL d_eventtbl(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, eventtbl));
}
void* D5813_CALL d_autozoom(d5813_arg16 slot) {
    return block(slot, offsetof(d5813_trace_record, autozoom));
}
void* D5813_CALL d_logdata(d5813_arg16 slot) {
    return d5813::array_address(slot, offsetof(d5813_trace_record, logdata),
                                d5813::g_slots.logdata);
}
void* D5813_CALL d_lindata(d5813_arg16 slot) {
    return d5813::array_address(slot, offsetof(d5813_trace_record, lindata),
                                d5813::g_slots.lindata);
}

}  // extern "C"
