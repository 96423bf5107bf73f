// Accessors of the common block's current slot, tunit and view_mode.
#include "abi/export_result.h"
#include "memory/common_block.h"
#include "memory/record_access.h"

namespace d5813 {
namespace {

// A write returns the low half of set, not the stored value: value 7 with set 1 stores 7 and
// returns 1. A set of 0x10000 has a zero low half, so it reads.
int16_t access(int16_t& field, d5813_arg16 value, d5813_arg16 set) {
    if (low16(set) == 0) return field;
    field = low16(value);
    return low16(set);
}

}  // namespace
}  // namespace d5813

extern "C" {

D5813_EXPORT16(d2_tunit, 8, (d5813_arg16 value, d5813_arg16 set)) {
    using d5813::g_common;
    // Only reads are masked; a write still stores tunit, which reads back once view_mode leaves 2
    // and 3.
    if (d5813::low16(set) == 0 && (g_common.view_mode == 2 || g_common.view_mode == 3)) return 0;
    return d5813::access(g_common.tunit, value, set);
}

D5813_EXPORT16(d2_dw_current, 8, (d5813_arg16 value, d5813_arg16 set)) {
    return d5813::access(d5813::g_common.dw_current, value, set);
}

D5813_EXPORT16(d2_view_mode, 8, (d5813_arg16 value, d5813_arg16 set)) {
    return d5813::access(d5813::g_common.view_mode, value, set);
}

}  // extern "C"
