// Fault: axis position 451 never returns, and prints a line every 0.2 s
// while it hangs, which is no progress.
#undef dg_PositionToWavelen
#include <cstdio>

#include "mutant.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

D5813_MUTANT_REAL(double, dg_PositionToWavelen_real, (d5813_arg16 position));

extern "C" double D5813_CALL dg_PositionToWavelen(d5813_arg16 position) {
    volatile bool forever = d5813_mutant::low16(position) == 451;
    while (forever) {
        std::printf("still computing\n");
        std::fflush(stdout);
#if defined(_WIN32)
        Sleep(200);
#else
        usleep(200000);
#endif
    }
    return dg_PositionToWavelen_real(position);
}
