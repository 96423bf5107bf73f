// Fault: d2_autodata copies the buffer into the record byte by byte from the
// front instead of as by memmove, so a buffer inside the record that starts
// just before the block repeats its first bytes.
#undef d2_autodata
#include "mutant.h"

D5813_MUTANT_REAL(int16_t, d2_autodata_real, (d5813_arg16 slot, void* buffer, d5813_arg16 set));

extern "C" int16_t D5813_CALL d2_autodata(d5813_arg16 slot, void* buffer, d5813_arg16 set) {
    auto* record = static_cast<unsigned char*>(d_comdata(slot));
    if (!record || !buffer || d5813_mutant::low16(set) == 0) {
        return d2_autodata_real(slot, buffer, set);
    }
    // volatile: the compiler must not turn the loop back into a memmove.
    volatile unsigned char* to = record + 27692;
    const volatile unsigned char* from = static_cast<const unsigned char*>(buffer);
    for (int i = 0; i < D5813_AUTODATA_SIZE; ++i) to[i] = from[i];
    return 0;
}
