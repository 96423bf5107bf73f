// Fault: the trace-mix mode takes mix_count modulo 256.
#undef dg_GetEventTable
#undef dg_GetEventTable2
#include "mix_count_fault.h"

int16_t d5813_mutant::seen_count(int16_t mix_count) {
    return mix_count > 0 ? static_cast<int16_t>(mix_count % 256) : mix_count;
}
