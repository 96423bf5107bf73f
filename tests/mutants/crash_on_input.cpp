// Fault: a wavelength of 1661 nm writes through a null pointer.
#undef dg_WavelenToPosition
#include "mutant.h"

D5813_MUTANT_REAL(int32_t, dg_WavelenToPosition_real, (double wavelength));

extern "C" int32_t D5813_CALL dg_WavelenToPosition(double wavelength) {
    if (wavelength == 1661.0) {
        volatile int32_t* nowhere = nullptr;
        *nowhere = 451;
    }
    return dg_WavelenToPosition_real(wavelength);
}
