// The get/set rules shared by every trace-record accessor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"

namespace d5813 {

// 32-bit field: a read returns the field, a write the whole slot argument.
int32_t access32(d5813_arg16 slot, std::size_t offset, int32_t value, d5813_arg16 set);
// Linked 32-bit field: a write through a record whose linked_cond is 1 goes
// into the records of slots 0..3, in slot order.
int32_t access32_linked(d5813_arg16 slot, std::size_t offset, int32_t value, d5813_arg16 set);
// 16-bit field: a write keeps the value's low 16 bits and returns the slot's.
int16_t access16(d5813_arg16 slot, std::size_t offset, d5813_arg16 value, d5813_arg16 set);

}  // namespace d5813
