// The library's common block, shared by all traces.
#pragma once

#include <cstdint>

#include "data5813.h"
#include "memory/record_access.h"

namespace d5813 {

struct CommonBlock {
    int16_t dw_current;  // current trace slot
    int16_t tunit;
    int16_t view_mode;  // 2 or 3 hides tunit
    int16_t cd_aprox;
    int16_t cd_wavelen_no;
    int16_t cd_graph_sel;
    int16_t sa_graph_sel;
    d5813_mix_table mix;  // handed out to the host
    alignas(8) unsigned char sa_matrix[D5813_SA_MATRIX_SIZE];
    alignas(64) double graph_data[D5813_GRAPH_POINTS];  // copied whole: on a cache line
    double graph_max;
    double graph_min;
    double cursor_wavelen;
    double cd_delay[4];
    double wdm_zero_bun;
    double wdm_sou_bun;
};

// Zero at load and the working block from then on; never cleared.
extern D5813_INTERNAL CommonBlock g_common;

}  // namespace d5813
