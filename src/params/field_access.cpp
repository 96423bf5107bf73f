/*
 * Finds a slot's registered record, then loads or stores one field at a byte offset, the low half
 * of set choosing which. An empty or out-of-range slot gives 0, which looks the same as a stored 0
 * or a write through slot 0.
 */
#include "params/field_access.h"

#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {
namespace {

bool writes(d5813_arg16 set) { return low16(set) != 0; }

}  // namespace

int32_t access32(d5813_arg16 slot, std::size_t offset, int32_t value, d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes(set)) return load<int32_t>(record, offset);
    store(record, offset, value);
    return slot;
}

int32_t access32_linked(d5813_arg16 slot, std::size_t offset, int32_t value, d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes(set)) return load<int32_t>(record, offset);
    // Only the named slot's own flag is tested; the other records receive the value whatever their
    // flags say, and empty slots are skipped.
    if (load<int16_t>(record, offsetof(d5813_trace_record, linked_cond)) == 1) {
        for (int s = 0; s < kSlots; ++s) {
            if (std::byte* target = slot_record(s)) store(target, offset, value);
        }
    } else {
        store(record, offset, value);
    }
    return slot;
}

int16_t access16(d5813_arg16 slot, std::size_t offset, d5813_arg16 value, d5813_arg16 set) {
    std::byte* record = slot_record(slot);
    if (!record) return 0;
    if (!writes(set)) return load<int16_t>(record, offset);
    store(record, offset, low16(value));
    return low16(slot);
}

}  // namespace d5813
