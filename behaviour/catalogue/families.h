// Each export family adds its cases to the catalogue.
#pragma once

#include <vector>

#include "catalogue/catalogue.h"

namespace d5813_conform {

void add_export_cases(std::vector<Case>& cases);
void add_load_cases(std::vector<Case>& cases);
void add_frame_cases(std::vector<Case>& cases);
void add_accessor_cases(std::vector<Case>& cases);
void add_distance_cases(std::vector<Case>& cases);
void add_range_cases(std::vector<Case>& cases);
void add_event_cases(std::vector<Case>& cases);
void add_search_cases(std::vector<Case>& cases);
void add_graph_cases(std::vector<Case>& cases);
void add_graph_scale_cases(std::vector<Case>& cases);
void add_spectral_cases(std::vector<Case>& cases);
void add_fpenv_cases(std::vector<Case>& cases);

}  // namespace d5813_conform

// Leaves the case when the library does not export a function it calls.
#define D5813_NEED(c, member)                                                     \
    if (!(c).has(reinterpret_cast<const void*>((c).api.member), #member)) return; \
    static_assert(true, "")
