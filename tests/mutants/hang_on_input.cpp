// Fault: axis position 451 never returns.
#undef dg_PositionToWavelen
#include "mutant.h"

// Forwards to the real conversion unless the position's low 16 bits are 451; the volatile flag
// keeps the endless loop from being optimised away.
D5813_MUTANT_REAL(double, dg_PositionToWavelen_real, (d5813_arg16 position));

extern "C" double D5813_CALL dg_PositionToWavelen(d5813_arg16 position) {
    volatile bool forever = d5813_mutant::low16(position) == 451;
    while (forever) {
    }
    return dg_PositionToWavelen_real(position);
}
