// The table of four trace slots.
#pragma once

#include <cstddef>

#include "data5813.h"

namespace d5813 {

inline constexpr int kSlots = 4;

// The record registered in the slot named by the low 16 bits of the argument,
// or null for a slot outside 0..3 or an empty one.
std::byte* slot_record(d5813_arg16 slot);

}  // namespace d5813
