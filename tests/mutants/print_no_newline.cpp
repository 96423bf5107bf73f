// No fault: the range lookup writes to standard output and error without a
// newline. The library conforms all the same.
#undef d2_distrange
#include <cstdio>

#include "mutant.h"

D5813_MUTANT_REAL(int16_t, d2_distrange_real, (int32_t range, int32_t* scales));

extern "C" int16_t D5813_CALL d2_distrange(int32_t range, int32_t* scales) {
    std::printf("r");
    std::fputs("e", stderr);
    return d2_distrange_real(range, scales);
}
