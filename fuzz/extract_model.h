// The event extracts against a small model of their three modes.
#pragma once

#include "dispatch.h"

namespace d5813_fuzz {

// Runs dg_GetEventTable or dg_GetEventTable2 (arguments mode, start, count,
// entries, numbers, wavelengths) with caller arrays of its own and compares
// every element with the model; a record, the mixed event table or any other
// caller byte written shows too.
void run_extract(Call& call);

}  // namespace d5813_fuzz
