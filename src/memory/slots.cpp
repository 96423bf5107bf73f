// Slot table, registration and the address functions.
#include "memory/slots.h"

#include <cstdint>

#include "memory/record_access.h"

namespace d5813 {

Slot g_slots[kSlots];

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
void* array_address(d5813_arg16 slot, std::size_t field, void* Slot::*full) {
    const Slot* entry = slot_entry(slot);
    if (!entry || !entry->record) return nullptr;
    const uint32_t value = load<uint32_t>(entry->record, field);
    const void* kept = entry->*full;
    if (sizeof(void*) > 4 && low32(kept) == value) return const_cast<void*>(kept);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

}  // namespace
}  // namespace d5813

using d5813::block;

extern "C" {

void* D5813_CALL d_SetAddr5813(d5813_arg16 slot, void* record, void* logdata, void* lindata) {
    d5813::Slot* entry = d5813::slot_entry(slot);
    if (!entry) return nullptr;
    if (!record) {
        *entry = {};
        return nullptr;
    }
    auto* bytes = static_cast<std::byte*>(record);
    *entry = {bytes, logdata, lindata};
    d5813::store(bytes, offsetof(d5813_trace_record, logdata), d5813::low32(logdata));
    d5813::store(bytes, offsetof(d5813_trace_record, lindata), d5813::low32(lindata));
    // The record's fields now name these arrays for every slot that holds it.
    for (d5813::Slot& other : d5813::g_slots) {
        if (other.record == bytes) other = *entry;
    }
    return record;
}

void* D5813_CALL d_comdata(d5813_arg16 slot) { return block(slot, 0); }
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
    return d5813::array_address(slot, offsetof(d5813_trace_record, logdata), &d5813::Slot::logdata);
}
void* D5813_CALL d_lindata(d5813_arg16 slot) {
    return d5813::array_address(slot, offsetof(d5813_trace_record, lindata), &d5813::Slot::lindata);
}

}  // extern "C"
