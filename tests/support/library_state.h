// Puts the library's shared state back to its load-time values through the
// exports, so that tests and fuzz inputs each start from the same library.
#pragma once

namespace d5813_test {

// The small fields of the common block: current slot, tunit, view_mode and
// the wavelength-graph state, graph_data and sa_matrix included.
void reset_common_fields();

// The mixed event table and all search work areas.
void reset_tables();

}  // namespace d5813_test
