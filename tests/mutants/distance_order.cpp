// Fault: kilofeet with the two factors multiplied first, one rounding
// instead of two in the written order.
#undef d_distiorap
#include "mutant.h"

D5813_MUTANT_REAL(double, d_distiorap_real, (d5813_arg16 slot, int32_t t, d5813_arg16 unit));

extern "C" double D5813_CALL d_distiorap(d5813_arg16 slot, int32_t t, d5813_arg16 unit) {
    if (d5813_mutant::low16(unit) == 2) return d_disior(slot, t) * (3.2808399 * 0.00001);
    return d_distiorap_real(slot, t, unit);
}
