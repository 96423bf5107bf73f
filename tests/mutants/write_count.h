// Mutants whose plain 32-bit record fields go wrong from their 1000th write
// on: the fault hangs on the call history, so no short sequence from a fresh
// load shows it.
#pragma once

#undef d2_mcond_wavelen
#undef d2_mcond_wavelen2
#undef d2_mcond_bsl_bslcal
#undef d2_Asrch_thspl
#undef d2_Asrch_thret
#undef d2_Asrch_thfib
#undef d2_sc_hscale
#undef d2_sc_vscale
#undef d2_sc_hshift
#undef d2_sc_vshift
#undef d2_mark_ast
#include "mutant.h"

namespace d5813_mutant {

// The value a write from the 1000th on stores (the fault).
int32_t at_limit(int32_t value);

inline int32_t counted(d5813_arg16 set, int32_t value) {
    static int writes = 0;
    if (low16(set) == 0) return value;
    return ++writes >= 1000 ? at_limit(value) : value;
}

}  // namespace d5813_mutant

#define D5813_COUNTED(name)                                                                      \
    D5813_MUTANT_REAL(int32_t, name##_real, (d5813_arg16 slot, int32_t value, d5813_arg16 set)); \
    extern "C" int32_t D5813_CALL name(d5813_arg16 slot, int32_t value, d5813_arg16 set) {       \
        return name##_real(slot, d5813_mutant::counted(set, value), set);                        \
    }

D5813_COUNTED(d2_mcond_wavelen)
D5813_COUNTED(d2_mcond_wavelen2)
D5813_COUNTED(d2_mcond_bsl_bslcal)
D5813_COUNTED(d2_Asrch_thspl)
D5813_COUNTED(d2_Asrch_thret)
D5813_COUNTED(d2_Asrch_thfib)
D5813_COUNTED(d2_sc_hscale)
D5813_COUNTED(d2_sc_vscale)
D5813_COUNTED(d2_sc_hshift)
D5813_COUNTED(d2_sc_vshift)
D5813_COUNTED(d2_mark_ast)
