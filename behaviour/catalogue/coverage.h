// Which exports the catalogue's cases call. Every bound export is reached
// through a thunk that counts its calls while a case runs (not while the
// host memory and settings are put back between cases), so an export that
// no case calls is named, not silently left out.
#pragma once

#include <string>
#include <vector>

#include "catalogue/api.h"

namespace d5813_conform {

// The thunks of one process: api's functions are kept and its members made
// the counting thunks. Later calls of `counted` rebind them.
void count_calls(Api& api);

// Counting is on between these two; run_case switches it around each case.
void coverage_begin();
void coverage_end();

// Calls counted per export table row, in table order.
const std::vector<unsigned long long>& call_counts();
void clear_call_counts();

// Keys of the rows never called, in table order.
std::vector<std::string> uncovered(const std::vector<unsigned long long>& counts);

}  // namespace d5813_conform
