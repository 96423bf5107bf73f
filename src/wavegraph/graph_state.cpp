// State the dispersion and spectral-attenuation graph modules share, and the
// wavelength axis: position p stands for p * 0.8 + 1300 nm.
#include <cstring>

#include "abi/export_result.h"
#include "abi/float_env.h"
#include "memory/common_block.h"
#include "memory/record_access.h"
#include "wavegraph/real_to_int.h"

namespace d5813 {
namespace {

// Graph accessors write on a set flag of exactly 1 (unlike the parameter
// accessors, which write on any nonzero flag).
bool writes(d5813_arg16 set) { return low16(set) == 1; }

int16_t select(int16_t& field, d5813_arg16 selection, d5813_arg16 set) {
    if (writes(set)) field = low16(selection);
    return field;
}

[[gnu::always_inline]] inline double keep(double& field, double value, d5813_arg16 set) {
    if (writes(set)) field = value;
    return field;
}

// The axis conversions, shared by the exports and the cursor by position
// without a call through an exported symbol.
double wavelength_at(d5813_arg16 position) {
    return static_cast<double>(low16(position)) * 0.8 + 1300.0;
}

int32_t position_of(double wavelength) {
    const double x = wavelength - 1300.0;
    const double y = x * 1.25;
    return trunc_to_int32(y);
}

}  // namespace
}  // namespace d5813

using d5813::g_common;

extern "C" {

D5813_EXPORT16(dg_cdSelectGraph, 8, (d5813_arg16 selection, d5813_arg16 set)) {
    return d5813::select(g_common.cd_graph_sel, selection, set);
}
D5813_EXPORT16(dg_saSelectGraph, 8, (d5813_arg16 selection, d5813_arg16 set)) {
    return d5813::select(g_common.sa_graph_sel, selection, set);
}
D5813_EXPORT16(dg_cdSelectAprox, 8, (d5813_arg16 selection, d5813_arg16 set)) {
    return d5813::select(g_common.cd_aprox, selection, set);
}
D5813_EXPORT16(dg_cdSelectWavelenNo, 8, (d5813_arg16 selection, d5813_arg16 set)) {
    return d5813::select(g_common.cd_wavelen_no, selection, set);
}

D5813_EXPORT16(dg_cdGraphData, 4, (double** data)) {
    if (data) d5813::put(data, 0, static_cast<double*>(g_common.graph_data));
    return g_common.cd_graph_sel;
}
D5813_EXPORT16(dg_saGraphData, 4, (double** data)) {
    if (data) d5813::put(data, 0, static_cast<double*>(g_common.graph_data));
    return g_common.sa_graph_sel;
}
// The host holds graph_data's address, so values may lie inside it: memmove.
D5813_EXPORT16(dg_cdGetGraphData, 4, (double* values)) {
    if (values) std::memmove(values, g_common.graph_data, sizeof g_common.graph_data);
    return g_common.cd_graph_sel;
}

double D5813_CALL dg_PositionToWavelen(d5813_arg16 position) {
    return D5813_IN_DEFAULT_ENV(d5813::wavelength_at, position);
}

int32_t D5813_CALL dg_WavelenToPosition(double wavelength) {
    return D5813_IN_DEFAULT_ENV(d5813::position_of, wavelength);
}

// Stored doubles come back as they were stored, with no flag raised on the
// way (see abi/float_env.h).
D5813_EXPORT_AS(double, d5813::fpenv::RealResult, dg_cdCursolPositionW, 12,
                (double wavelength, d5813_arg16 set)) {
    return d5813::fpenv::real_result(d5813::keep(g_common.cursor_wavelen, wavelength, set));
}

// A write returns the position given, not the one the stored wavelength reads
// back as (many positions read back one lower).
D5813_EXPORT16(dg_cdCursolPositionP, 8, (d5813_arg16 position, d5813_arg16 set)) {
    if (d5813::writes(set)) {
        g_common.cursor_wavelen = D5813_IN_DEFAULT_ENV(d5813::wavelength_at, position);
        return d5813::low16(position);
    }
    return d5813::low16(D5813_IN_DEFAULT_ENV(d5813::position_of, g_common.cursor_wavelen));
}

void D5813_CALL dg_cdMaxMin(double* max, double* min, d5813_arg16 set) {
    if (d5813::writes(set)) {
        if (max) g_common.graph_max = d5813::get(max, 0);
        if (min) g_common.graph_min = d5813::get(min, 0);
    } else {
        if (max) d5813::put(max, 0, g_common.graph_max);
        if (min) d5813::put(min, 0, g_common.graph_min);
    }
}

void D5813_CALL dg_cdGetDelay(double* delays, d5813_arg16 set) {
    if (!delays) return;
    if (d5813::writes(set)) {
        std::memmove(g_common.cd_delay, delays, sizeof g_common.cd_delay);
    } else {
        std::memmove(delays, g_common.cd_delay, sizeof g_common.cd_delay);
    }
}

D5813_EXPORT_AS(double, d5813::fpenv::RealResult, dg_cdWdmZeroBun, 12,
                (double value, d5813_arg16 set)) {
    return d5813::fpenv::real_result(d5813::keep(g_common.wdm_zero_bun, value, set));
}
D5813_EXPORT_AS(double, d5813::fpenv::RealResult, dg_cdWdmSouBun, 12,
                (double value, d5813_arg16 set)) {
    return d5813::fpenv::real_result(d5813::keep(g_common.wdm_sou_bun, value, set));
}

void* D5813_CALL dg_saMatrixData(void) { return g_common.sa_matrix; }

}  // extern "C"

// The dg_sa cursor and data-range names are second exports of the dg_cd
// functions. The DLL maps them in its module-definition file; ELF builds give
// them the same address with aliases.
#if !defined(_WIN32)
extern "C" {
D5813_API d5813::fpenv::RealResult d5813_export_dg_saCursolPositionW(double, d5813_arg16) __asm__(
    "dg_saCursolPositionW") __attribute__((alias("dg_cdCursolPositionW")));
D5813_API int32_t d5813_export_dg_saCursolPositionP(d5813_arg16,
                                                    d5813_arg16) __asm__("dg_saCursolPositionP")
    __attribute__((alias("dg_cdCursolPositionP")));
D5813_API void dg_saMaxMin(double*, double*, d5813_arg16) __attribute__((alias("dg_cdMaxMin")));
}
#endif
