// Empty calls, one per signature the benchmark times: what a call through a
// pointer costs with nothing behind it. Their time is taken off both the
// library's and the reference's.
#include "reference.h"

#define REF_EMPTY(name, R, ...)                             \
    REF_EXPORT R D5813_CALL ref_empty_##name(__VA_ARGS__) { \
        using Result = R;                                   \
        return Result();                                    \
    }

REF_EMPTY(p_i, void*, int32_t)
REF_EMPTY(p_ippp, void*, int32_t, void*, void*, void*)
REF_EMPTY(p_v, void*, void)
REF_EMPTY(i_iii, int32_t, int32_t, int32_t, int32_t)
REF_EMPTY(s_iii, int16_t, int32_t, int32_t, int32_t)
REF_EMPTY(s_ipi, int16_t, int32_t, void*, int32_t)
REF_EMPTY(s_ii, int16_t, int32_t, int32_t)
REF_EMPTY(i_ii, int32_t, int32_t, int32_t)
REF_EMPTY(s_i, int16_t, int32_t)
REF_EMPTY(s_v, int16_t, void)
REF_EMPTY(d_ii, double, int32_t, int32_t)
REF_EMPTY(d_iii, double, int32_t, int32_t, int32_t)
REF_EMPTY(s_ip, int16_t, int32_t, int32_t*)
REF_EMPTY(s_iip, int16_t, int32_t, int32_t, int32_t*)
REF_EMPTY(v_pp, void, double*, double*)
REF_EMPTY(v_ppi, void, double*, double*, int32_t)
REF_EMPTY(v_p, void, double*)
REF_EMPTY(s_p, int16_t, double*)
REF_EMPTY(d_di, double, double, int32_t)
REF_EMPTY(i_d, int32_t, double)
REF_EMPTY(d_i, double, int32_t)
REF_EMPTY(i_iiippp, int32_t, int32_t, int32_t, int32_t, void*, int16_t*, int32_t*)
