// Fault: from its 1000th write on, a plain 32-bit record field keeps the
// value with its lowest bit flipped.
#include "write_count.h"

int32_t d5813_mutant::at_limit(int32_t value) { return value ^ 1; }
