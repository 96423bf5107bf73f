// Accessors of the mixed event table in the common block.
#include "abi/export_result.h"
#include "memory/common_block.h"
#include "memory/record_access.h"

namespace d5813 {
namespace {

// Mix entry i (low 16 bits of the argument); null for a negative index.
d5813_mix_entry* mix_entry(d5813_arg16 index) {
    const int16_t i = low16(index);
    return i >= 0 ? &g_common.mix.entry[i] : nullptr;
}

}  // namespace
}  // namespace d5813

extern "C" {

void* D5813_CALL d_mixeventtable(void) { return &d5813::g_common.mix; }

D5813_EXPORT16(d2_Mixeventnum, 0, (void)) { return d5813::g_common.mix.mix_count; }

void* D5813_CALL d_Deventtbl(d5813_arg16 index) { return d5813::mix_entry(index); }

D5813_EXPORT16(d_mixtracenum, 4, (d5813_arg16 index)) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->trace_no : int16_t{0};
}

D5813_EXPORT16(d_mixeventnum, 4, (d5813_arg16 index)) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->event_no : int16_t{0};
}

D5813_EXPORT16(d_mixmixno, 4, (d5813_arg16 index)) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->mix_no : int16_t{0};
}

}  // extern "C"
