// Reference wavelength graph state, graph scale and spectral attenuation.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstddef>

#include "reference.h"

namespace {

// Inlined everywhere: a double returned from a call comes back through x87 on
// the 32-bit target. |x| in an SSE register: GCC's fabs there may use x87 and
// its copysign integer registers.
#define REF_INLINE [[gnu::always_inline]] inline
REF_INLINE double magnitude(double x) {
#if defined(__SSE2__)
    return _mm_cvtsd_f64(_mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(x)));
#else
    return std::fabs(x);
#endif
}

int16_t g_cd_graph_sel;
double g_graph_data[D5813_GRAPH_POINTS];
double g_graph_max;
double g_graph_min;
double g_cursor;

bool writes(int32_t set) { return ref::low16(set) == 1; }

REF_INLINE int32_t trunc32(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

REF_INLINE double wavelen(int32_t position) {
    return static_cast<double>(ref::low16(position)) * 0.8 + 1300.0;
}
REF_INLINE int32_t position(double w) { return trunc32((w - 1300.0) * 1.25); }

// {nearest double, smallest double not below} of 10^k for k = -324 .. 309.
struct Pow10 {
    double nearest;
    double ceiling;
};
constexpr int kPowMin = -324;
constexpr Pow10 kPow10[] = {
#include "pow10.inc"
};
const Pow10& pow10(int k) { return kPow10[k - kPowMin]; }

// floor(log10 d) for a positive finite d, exactly: the largest k whose
// ceiling d reaches. The binary exponent puts k within one or two.
REF_INLINE int floor_log10(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const int field = static_cast<int>(bits >> 52);  // d is positive
    int k = field == 0 ? kPowMin : ((field - 1023) * 78913) >> 18;
    while (d >= pow10(k + 1).ceiling) ++k;
    while (d < pow10(k).ceiling) --k;
    return k;
}

REF_INLINE double step_for(double d) {
    const int k = floor_log10(d);
    const double e = pow10(k >= 0 ? k : k + 1).nearest;  // below 1 the cut goes up
    if (d <= e) return e;
    if (d <= 2.0 * e) return 2.0 * e;
    if (d <= 5.0 * e) return 5.0 * e;
    return 10.0 * e;
}

REF_INLINE bool usable(double d) { return d > 0.0 && d <= 1.7976931348623157e308; }

// |a - b| / 5; where the difference overflows, from the halves.
REF_INLINE double fifth(double a, double b) {
    const double d = magnitude(a - b) * 0.2;
    if (d > 1.7976931348623157e308 && magnitude(a) <= 1.7976931348623157e308 &&
        magnitude(b) <= 1.7976931348623157e308) {
        return magnitude(a * 0.5 - b * 0.5) * 0.4;
    }
    return d;
}

// The whole part of x / s times s, cut toward zero on the real: int32 where
// the quotient fits, else 2^52 added and taken off, one down where that
// rounded up; from 2^52 on the quotient is whole.
REF_INLINE double lower(double x, double s) {
    const double q = x / s;
    const double a = magnitude(q);
    if (a < 2147483648.0) return static_cast<double>(static_cast<int32_t>(q)) * s;
    if (a >= 4503599627370496.0) return q * s;
    double w = (a + 4503599627370496.0) - 4503599627370496.0;
    if (w > a) w -= 1.0;
    return (q < 0 ? -w : w) * s;
}

REF_INLINE void scale(double max, double min, double* step, double* low) {
    double s = 1.0, l = max - 2.5;
    if (max < min || max > min) {
        const double d = fifth(max, min);
        if (usable(d)) {
            const double s1 = step_for(d);
            const double l1 = lower(min, s1);
            if (!(l1 + 5.0 * s1 < max)) {
                s = s1;
                l = l1;
            } else {
                const double d2 = fifth(max, l1);
                if (usable(d2)) {
                    s = step_for(d2);
                    l = lower(l1, s);
                }
            }
        }
    }
    if (step) ref::store(step, s);
    if (low) ref::store(low, l);
}

REF_INLINE double base_cm(const uint8_t* r, int32_t t) {
    const int32_t ior = ref::load<int32_t>(r + offsetof(d5813_trace_record, ior));
    return (static_cast<double>(t) * 1.5) / (static_cast<double>(ior) * 0.000001);
}

}  // namespace

REF_EXPORT ref::Wide16 D5813_CALL ref_dg_cdSelectGraph(int32_t selection, int32_t set) {
    if (writes(set)) g_cd_graph_sel = ref::low16(selection);
    return g_cd_graph_sel;
}

REF_EXPORT ref::Stored D5813_CALL ref_dg_cdCursolPositionW(double w, int32_t set) {
    if (writes(set)) g_cursor = w;
    return ref::stored(g_cursor);
}

REF_EXPORT ref::Wide16 D5813_CALL ref_dg_cdCursolPositionP(int32_t p, int32_t set) {
    const ref::DefaultCsr csr;
    ref::hold(p);
    if (writes(set)) {
        g_cursor = wavelen(p);
        return ref::low16(p);
    }
    int32_t at = ref::low16(position(g_cursor));
    ref::hold(at);
    return at;
}

REF_EXPORT void D5813_CALL ref_dg_cdMaxMin(double* max, double* min, int32_t set) {
    if (writes(set)) {
        if (max) g_graph_max = ref::load<double>(max);
        if (min) g_graph_min = ref::load<double>(min);
    } else {
        if (max) ref::store(max, g_graph_max);
        if (min) ref::store(min, g_graph_min);
    }
}

REF_EXPORT ref::Wide16 D5813_CALL ref_dg_cdGraphData(double** data) {
    if (data) ref::store(data, static_cast<double*>(g_graph_data));
    return g_cd_graph_sel;
}

REF_EXPORT ref::Wide16 D5813_CALL ref_dg_cdGetGraphData(double* values) {
    if (values) std::memmove(values, g_graph_data, sizeof g_graph_data);
    return g_cd_graph_sel;
}

REF_EXPORT double D5813_CALL ref_dg_PositionToWavelen(int32_t p) {
    const ref::DefaultCsr csr;
    ref::hold(p);
    double w = wavelen(p);
    ref::hold(w);
    return w;
}

REF_EXPORT int32_t D5813_CALL ref_dg_WavelenToPosition(double w) {
    const ref::DefaultCsr csr;
    ref::hold(w);
    int32_t at = position(w);
    ref::hold(at);
    return at;
}

// The same work with no environment guard at all: taken off the library's
// and the reference's calls instead of the empty call, it leaves the cost
// of each one's guard alone.
REF_EXPORT double D5813_CALL ref_empty_unguarded_dg_PositionToWavelen(int32_t p) {
    return wavelen(p);
}

REF_EXPORT int32_t D5813_CALL ref_empty_unguarded_dg_WavelenToPosition(double w) {
    return position(w);
}

REF_EXPORT void D5813_CALL ref_dg_cdCalcGraphScale(double* step, double* lower) {
    const ref::DefaultCsr csr;
    scale(g_graph_max, g_graph_min, step, lower);
}

REF_EXPORT void D5813_CALL ref_dg_saGetSpectralAtt(double* att) {
    if (!att) return;
    const ref::DefaultCsr csr;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t* r = ref::g_slots[slot].record;
        const int32_t span = r ? ref::load<int32_t>(r + offsetof(d5813_trace_record, sa_span)) : 0;
        double a = D5813_SA_MARKER;
        if (span != 0 && span != D5813_NO_SPAN) {
            const int32_t loss = ref::load<int32_t>(r + offsetof(d5813_trace_record, sa_loss));
            a = (static_cast<double>(loss) * 100.0) / base_cm(r, span);
        }
        ref::store(att + slot, a);
    }
}
