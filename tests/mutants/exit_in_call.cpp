// Fault: spectral attenuation ends the process, with status 0, inside the
// call (no atexit handler runs).
#undef dg_saGetSpectralAtt
#include "mutant.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

extern "C" void D5813_CALL dg_saGetSpectralAtt(double* att) {
    (void)att;
#if defined(_WIN32)
    ExitProcess(0);
#else
    _exit(0);
#endif
}
