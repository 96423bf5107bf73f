// Fault: a run that starts at or past element 2^31 / 152, where on 32-bit
// targets no element can be copied, is dropped whole: its numbers and
// wavelengths, which still exist, are not written. A case that starts just
// below that point passes it.
#undef dg_GetEventTable2
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_GetEventTable2_real,
                  (int32_t mode, int32_t start, int32_t count, void* entries, int16_t* numbers,
                   int32_t* wavelens));

extern "C" int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                void* entries, int16_t* numbers,
                                                int32_t* wavelens) {
    if (count > 0 && start <= -(INT32_MAX / 152)) return 0;
    return dg_GetEventTable2_real(mode, start, count, entries, numbers, wavelens);
}
