// Fault: d_ini_commem leaves the host's floating-point control changed
// (MXCSR rounding toward zero with flush-to-zero, x87 precision 24 bits),
// with every result still right.
#undef d_ini_commem
#include "mutant.h"

D5813_MUTANT_REAL(int16_t, d_ini_commem_real, (void));

extern "C" int16_t D5813_CALL d_ini_commem(void) {
    const int16_t r = d_ini_commem_real();
#if defined(__i386__) || defined(__x86_64__)
    const uint32_t mxcsr = 0xff80;
    const uint16_t cw = 0x7f;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
    asm volatile("fldcw %0" : : "m"(cw) : "memory");
#endif
    return r;
}
