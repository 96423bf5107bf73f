// Fault: the 1000th write of a plain 32-bit record field ends the process.
#include <cstdlib>

#include "write_count.h"

int32_t d5813_mutant::at_limit(int32_t) { std::_Exit(3); }
