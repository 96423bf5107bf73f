// Host writes for the differential mode: the record fields, mix entries and
// table fields that steer the library, written as a host writes them.
#pragma once

#include "differential/generate.h"

namespace d5813_conform {

// Queues one host write, or a few that belong together (two mix entries
// naming one event under different mix numbers).
void gen_host_write(Rng& g);

// A host write of `bytes` bytes of value at offset in region.
Step host_write(int region, uint32_t offset, int bytes, uint32_t value);

}  // namespace d5813_conform
