// The common block and its start-up call.
#include "memory/common_block.h"

#include "abi/export_result.h"

namespace d5813 {

CommonBlock g_common;

}  // namespace d5813

extern "C" {

// The common block is ready from load; this call is kept for hosts that make
// it first and must never clear what is already there.
D5813_EXPORT16(d_ini_commem, 0, (void)) { return 0; }

}  // extern "C"
