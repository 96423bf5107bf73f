// Fault: the trace-mix mode ignores the mix entries past the first 100.
#undef dg_GetEventTable
#undef dg_GetEventTable2
#include "mix_count_fault.h"

int16_t d5813_mutant::seen_count(int16_t mix_count) { return mix_count > 100 ? 100 : mix_count; }
