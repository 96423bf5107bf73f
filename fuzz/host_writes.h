// The host's own writes into its memory and into the blocks whose addresses
// the library hands out: the inputs' way to put data in front of the calls.
#pragma once

#include "d5813/export_table.h"
#include "input.h"

namespace d5813_fuzz {

// The six highest opcodes, in this order: event entries of a record, the
// mixed event table, one record field, the capability table, a search
// area, graph_data.
constexpr int kHostActions = 6;
// The opcode byte of the first host write: the host writes take the highest
// bytes, the exports the lowest by ordinal, so neither moves the other.
constexpr int kFirstHostWrite = 256 - kHostActions;
static_assert(D5813_EXPORT_COUNT <= kFirstHostWrite,
              "the exports and the host writes share an opcode");

void host_write(Input& in, int action);

}  // namespace d5813_fuzz
