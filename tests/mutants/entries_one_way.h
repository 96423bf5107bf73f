// Fault: dg_GetEventTable2 copies each 152-byte entry byte by byte in one
// fixed direction instead of as by memmove, so an entries array that lies
// over the record's own entries, above or below its source, gets other
// bytes. The copy of the DLL's memmove gone the wrong way, at one export.
#undef dg_GetEventTable2
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_GetEventTable2_real,
                  (int32_t mode, int32_t start, int32_t count, void* entries, int16_t* numbers,
                   int32_t* wavelens));

namespace d5813_mutant {

extern const bool kFrontFirst;

}  // namespace d5813_mutant

// The trace mode with entries only, from a start of 0 or more; every other
// call as the library makes it.
extern "C" int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                                void* entries, int16_t* numbers,
                                                int32_t* wavelens) {
    const int16_t current = d2_dw_current(0, 0);
    auto* record = static_cast<unsigned char*>(d_comdata(current));
    if (mode != 0 || start < 0 || start >= 166 || count <= 0 || !entries || numbers || wavelens ||
        !record) {
        return dg_GetEventTable2_real(mode, start, count, entries, numbers, wavelens);
    }
    const int32_t n = count < 166 - start ? count : 166 - start;
    for (int32_t i = 0; i < n; ++i) {
        // volatile: the compiler must not turn the loops back into a memmove.
        volatile unsigned char* to = static_cast<unsigned char*>(entries) + 152 * i;
        const volatile unsigned char* from = record + 1024 + 152 * (start + 1 + i);
        if (d5813_mutant::kFrontFirst) {
            for (int b = 0; b < 152; ++b) to[b] = from[b];
        } else {
            for (int b = 151; b >= 0; --b) to[b] = from[b];
        }
    }
    return 0;
}
