// Reference registration, addresses and parameter accessors.
#include <cstddef>

#include "reference.h"

namespace ref {

Slot g_slots[4];
int16_t g_dw_current;
int16_t g_tunit;
int16_t g_view_mode;

}  // namespace ref

using ref::low16;
using ref::record;

REF_EXPORT void* D5813_CALL ref_d_SetAddr5813(int32_t slot, void* rec, void* log, void* lin) {
    // The slot is cut to 16 unsigned bits before the range test: -1 becomes 65535 and is refused,
    // while 65536 becomes 0 and is taken as slot 0.
    const uint16_t i = static_cast<uint16_t>(slot);
    if (i >= 4) return nullptr;
    // A null record empties this slot and its array pointers. Other slots holding the same record
    // keep it, and the null returned here looks the same as the one for a refused slot.
    if (!rec) {
        ref::g_slots[i] = {};
        return nullptr;
    }
    auto* r = static_cast<uint8_t*>(rec);
    // The record's address fields are 32 bits wide, so a 64-bit host keeps just the low half here.
    // The full pointers go into the slot, where ref_d_logdata finds them.
    ref::store(r + offsetof(d5813_trace_record, logdata),
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(log)));
    ref::store(r + offsetof(d5813_trace_record, lindata),
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lin)));
    ref::g_slots[i] = {r, log, lin};
    // Every slot holding the record now names these arrays.
    for (ref::Slot& s : ref::g_slots) {
        if (s.record == r) {
            s.logdata = log;
            s.lindata = lin;
        }
    }
    return rec;
}

REF_EXPORT void* D5813_CALL ref_d_eventtbl(int32_t slot) {
    uint8_t* r = record(slot);
    return r ? r + offsetof(d5813_trace_record, eventtbl) : nullptr;
}

REF_EXPORT void* D5813_CALL ref_d_logdata(int32_t slot) {
    uint8_t* r = record(slot);
    if (!r) return nullptr;
    // The field, with the registered high half while it holds the low one.
    const uint32_t field = ref::load<uint32_t>(r + offsetof(d5813_trace_record, logdata));
    void* kept = ref::g_slots[static_cast<uint16_t>(slot)].logdata;
    // With a kept pointer of 0x7f0012345678 and a field of 0x12345678 the full pointer is
    // returned. Once the field has been overwritten with something else, the field wins and is
    // zero-extended to an address.
    if (sizeof(void*) > 4 && static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kept)) == field) {
        return kept;
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(field));
}

REF_EXPORT int32_t D5813_CALL ref_d2_sc_hscale(int32_t slot, int32_t value, int32_t set) {
    uint8_t* r = record(slot);
    if (!r) return 0;
    uint8_t* field = r + offsetof(d5813_trace_record, sc_hscale);
    // Only the low 16 bits of set choose between read and write, so 0x10000 reads. A write returns
    // the slot, not the value, and a stored 0 reads the same as an empty slot.
    if (low16(set) == 0) return ref::load<int32_t>(field);
    ref::store(field, value);
    return slot;
}

REF_EXPORT int32_t D5813_CALL ref_d2_mn_smpres(int32_t slot, int32_t value, int32_t set) {
    constexpr std::size_t at = offsetof(d5813_trace_record, mn_smpres);
    uint8_t* r = record(slot);
    if (!r) return 0;
    if (low16(set) == 0) return ref::load<int32_t>(r + at);
    // The flag is taken from the addressed record alone: a linked write also reaches registered
    // records whose own linked_cond is not 1.
    if (ref::load<int16_t>(r + offsetof(d5813_trace_record, linked_cond)) == 1) {
        // No store can move a slot: all four are read first, then stored in
        // slot order.
        uint8_t* const r0 = ref::g_slots[0].record;
        uint8_t* const r1 = ref::g_slots[1].record;
        uint8_t* const r2 = ref::g_slots[2].record;
        uint8_t* const r3 = ref::g_slots[3].record;
        if (r0) ref::store(r0 + at, value);
        if (r1) ref::store(r1 + at, value);
        if (r2) ref::store(r2 + at, value);
        if (r3) ref::store(r3 + at, value);
    } else {
        ref::store(r + at, value);
    }
    return slot;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_unittype(int32_t slot, int32_t value, int32_t set) {
    uint8_t* r = record(slot);
    if (!r) return 0;
    uint8_t* field = r + offsetof(d5813_trace_record, unittype);
    if (low16(set) == 0) return ref::load<int16_t>(field);
    // Only the low 16 bits are kept, and a read extends their sign: writing 0xffff reads back as
    // -1.
    ref::store(field, low16(value));
    return low16(slot);
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_aut_eventsel(int32_t slot, int32_t value, int32_t set) {
    uint8_t* r = record(slot);
    if (!r) return 0;
    uint8_t* field = r + offsetof(d5813_trace_record, aut_eventsel);
    if (low16(set) != 0) {
        // The field holds the caller's number plus one: 4 is stored as 5 and read as 4. At the
        // top, 32767 is stored as -32768, and the subtraction on reading wraps it back to 32767.
        ref::store(field, low16(low16(value) + 1));
        return low16(slot);
    }
    const int16_t stored = ref::load<int16_t>(field);
    // A stored 0 reads as 0 rather than -1, so writing -1, which stores 0, does not read back as
    // -1.
    return stored == 0 ? int16_t{0} : low16(stored - 1);
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_autodata(int32_t slot, void* buffer, int32_t set) {
    uint8_t* r = record(slot);
    if (!r || !buffer) return 0;
    uint8_t* block = r + offsetof(d5813_trace_record, autodata);
    if (low16(set) != 0) {
        // memmove allows the caller's buffer to overlap the block, as it does when the buffer lies
        // within the record itself.
        std::memmove(block, buffer, D5813_AUTODATA_SIZE);
    } else {
        std::memmove(buffer, block, D5813_AUTODATA_SIZE);
    }
    return 0;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_dw_current(int32_t value, int32_t set) {
    if (low16(set) == 0) return ref::g_dw_current;
    ref::g_dw_current = low16(value);
    return low16(set);
}

REF_EXPORT ref::Wide16 D5813_CALL ref_d2_tunit(int32_t value, int32_t set) {
    if (low16(set) == 0) {
        // View modes 2 and 3 hide the value without clearing it. A write in those modes is still
        // stored and shows once the mode changes.
        return ref::g_view_mode == 2 || ref::g_view_mode == 3 ? int16_t{0} : ref::g_tunit;
    }
    ref::g_tunit = low16(value);
    return low16(set);
}
