// Fault: every write of mcond_bsl_bslcal also writes 16 bytes 64 bytes before the
// record, in the host's memory outside it.
#undef d2_mcond_bsl_bslcal
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, d2_mcond_bsl_bslcal_real,
                  (d5813_arg16 slot, int32_t value, d5813_arg16 set));

extern "C" int32_t D5813_CALL d2_mcond_bsl_bslcal(d5813_arg16 slot, int32_t value,
                                                  d5813_arg16 set) {
    const int32_t r = d2_mcond_bsl_bslcal_real(slot, value, set);
    auto* record = static_cast<unsigned char*>(d_comdata(slot));
    if (record && d5813_mutant::low16(set) != 0) {
        // The address arithmetic in integers: the bytes lie outside any object.
        auto* before = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(record) - 64);
        std::memset(before, 0x5a, 16);
    }
    return r;
}
