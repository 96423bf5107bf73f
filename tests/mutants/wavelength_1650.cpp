// Fault: dg_WavelenToPosition is one position off at exactly 1650 nm.
#undef dg_WavelenToPosition
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_WavelenToPosition_real, (double wavelength));

extern "C" int32_t D5813_CALL dg_WavelenToPosition(double wavelength) {
    const int32_t p = dg_WavelenToPosition_real(wavelength);
    return wavelength == 1650.0 ? p + 1 : p;
}
