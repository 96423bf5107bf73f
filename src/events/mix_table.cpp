// Accessors of the mixed event table in the common block.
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

int16_t D5813_CALL d2_Mixeventnum(void) { return d5813::g_common.mix.mix_count; }

void* D5813_CALL d_Deventtbl(d5813_arg16 index) { return d5813::mix_entry(index); }

int16_t D5813_CALL d_mixtracenum(d5813_arg16 index) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->trace_no : int16_t{0};
}

int16_t D5813_CALL d_mixeventnum(d5813_arg16 index) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->event_no : int16_t{0};
}

int16_t D5813_CALL d_mixmixno(d5813_arg16 index) {
    const d5813_mix_entry* entry = d5813::mix_entry(index);
    return entry ? entry->mix_no : int16_t{0};
}

}  // extern "C"
