// The common block and its start-up call.
#include "memory/common_block.h"

namespace d5813 {

CommonBlock g_common;

}  // namespace d5813

extern "C" {

// The common block is ready from load; this call is kept for hosts that make
// it first and must never clear what is already there.
int16_t D5813_CALL d_ini_commem(void) { return 0; }

}  // extern "C"
