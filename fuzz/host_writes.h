// The host's own writes into its memory and into the blocks whose addresses
// the library hands out: the inputs' way to put data in front of the calls.
#pragma once

#include "input.h"

namespace d5813_fuzz {

// Opcodes past the exports, in this order: event entries of a record, the
// mixed event table, one record field, the capability table, a search
// area, graph_data.
constexpr int kHostActions = 6;

void host_write(Input& in, int action);

}  // namespace d5813_fuzz
