// The trace-record accessors as tables, shared by the accessor and linked
// field tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data5813.h"

namespace d5813_test {

using Access32 = int32_t(D5813_CALL*)(d5813_arg16, int32_t, d5813_arg16);
using Access16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16, d5813_arg16);

struct Field32 {
    const char* name;
    Access32 fn;
    std::size_t offset;
};

struct Field16 {
    const char* name;
    Access16 fn;
};

// 32-bit fields written into the addressed record alone.
inline const Field32 kUnlinkedFields32[] = {
    {"mcond_wavelen", d2_mcond_wavelen, 668},
    {"mcond_wavelen2", d2_mcond_wavelen2, 988},
    {"mcond_bsl_bslcal", d2_mcond_bsl_bslcal, 26816},
    {"Asrch_thspl", d2_Asrch_thspl, 1144},
    {"Asrch_thret", d2_Asrch_thret, 1148},
    {"Asrch_thfib", d2_Asrch_thfib, 1152},
    {"sc_hscale", d2_sc_hscale, 26828},
    {"sc_vscale", d2_sc_vscale, 26832},
    {"sc_hshift", d2_sc_hshift, 26836},
    {"sc_vshift", d2_sc_vshift, 26840},
    {"mark_ast", d2_mark_ast, 26872},
};

// The seven linked fields, broadcast when the addressed record's linked_cond
// is exactly 1.
inline const Field32 kLinkedFields32[] = {
    {"zerocursor", d2_zerocursor, 672},     {"mn_smpstr", d2_mn_smpstr, 992},
    {"mn_smpend", d2_mn_smpend, 996},       {"mn_smpres", d2_mn_smpres, 1000},
    {"mn_smppoint", d2_mn_smppoint, 26540}, {"mcond_distance", d2_mcond_distance, 1124},
    {"mcond_pulse", d2_mcond_pulse, 1008},
};

// Plain 16-bit fields; aut_eventsel, which stores value + 1, is apart.
inline const Field16 kFields16[] = {
    {"mcond_evtprc", d2_mcond_evtprc},
    {"at_lossnum", d2_at_lossnum},
    {"att1_newtuna", d2_att1_newtuna},
    {"att1_kukansu", d2_att1_kukansu},
    {"recall", d2_recall},
    {"unittype", d2_unittype},
    {"wdmMark", dg_wdmMark},
};

}  // namespace d5813_test
