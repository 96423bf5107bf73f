// Search work areas, the wavelength graph state and axis, the graph scale and
// the spectral attenuation.
#include <cmath>
#include <vector>

#include "catalogue/families.h"
#include "support/vectors.h"

namespace d5813_conform {
namespace {

// --- search work areas ----------------------------------------------------------

void search_areas(Ctx& c) {
    D5813_NEED(c, d_autowork);
    D5813_NEED(c, d_SearworkCopy5813);
    auto* area0 = static_cast<unsigned char*>(c.api.d_autowork(0));
    if (!c.holds(call("d_autowork", 0), area0 != nullptr, "an address", "null")) return;
    for (int a = 0; a < 204; ++a) {
        if (!c.same_address(call("d_autowork", a), c.api.d_autowork(a), area0 + 1032 * a)) return;
    }
    c.same_address(call("d_autowork", 65541), c.api.d_autowork(65541), area0 + 1032 * 5);
    // Every byte of the table is the host's to write; a copy moves one area.
    for (int a = 0; a < 204; ++a) {
        for (int b = 0; b < 1032; ++b) area0[1032 * a + b] = static_cast<unsigned char>(a + 7 * b);
    }
    std::vector<unsigned char> before(area0, area0 + 1032 * 204);
    c.eq(call("d_SearworkCopy5813", 5, 9), c.api.d_SearworkCopy5813(5, 9), 5);
    std::memcpy(before.data() + 1032 * 5, before.data() + 1032 * 9, 1032);
    c.same_bytes("search work table after d_SearworkCopy5813(5, 9)", area0, before.data(),
                 before.size());
    c.eq(call("d_SearworkCopy5813", 4, 4), c.api.d_SearworkCopy5813(4, 4), 4);
    c.eq(call("d_SearworkCopy5813", 203, 0), c.api.d_SearworkCopy5813(203, 0), 203);
    std::memcpy(before.data() + 1032 * 203, before.data(), 1032);
    c.eq(call("d_SearworkCopy5813", 65536 + 7, 65536 + 8),
         c.api.d_SearworkCopy5813(65536 + 7, 65536 + 8), 7);
    std::memcpy(before.data() + 1032 * 7, before.data() + 1032 * 8, 1032);
    c.same_bytes("search work table after the copies", area0, before.data(), before.size());
}

void search_areas_outside(Ctx& c) {
    D5813_NEED(c, d_autowork);
    D5813_NEED(c, d_SearworkCopy5813);
    auto* area0 = static_cast<unsigned char*>(c.api.d_autowork(0));
    // Literally area a lies 1032 x a bytes from area 0 (a as int16), and a
    // copy reads or writes there: a fault where nothing is mapped, else
    // bytes of the library's own. Into area 3 that is other bytes.
    for (int a : {204, -1, 32767, -32768}) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(area0) +
                             static_cast<uintptr_t>(1032 * static_cast<int16_t>(a));
        c.address_or_literal(call("d_autowork", a), c.api.d_autowork(a), nullptr,
                             reinterpret_cast<const void*>(at));
    }
    for (int a = 0; a < 204 * 1032; ++a) area0[a] = static_cast<unsigned char>(a * 13);
    std::vector<unsigned char> before(area0, area0 + 1032 * 204);
    const Ctx::LiteralFault literal(c, "areas copied outside the table");
    c.eq(call("d_SearworkCopy5813", 204, 3), c.api.d_SearworkCopy5813(204, 3), 204);
    c.eq(call("d_SearworkCopy5813", 3, 204), c.api.d_SearworkCopy5813(3, 204), 3);
    c.eq(call("d_SearworkCopy5813", -1, 3), c.api.d_SearworkCopy5813(-1, 3), -1);
    c.eq(call("d_SearworkCopy5813", 0xffff, 3), c.api.d_SearworkCopy5813(0xffff, 3), -1);
    const bool same = std::memcmp(area0, before.data(), before.size()) == 0;
    const bool others_same =
        std::memcmp(area0, before.data(), 3 * 1032) == 0 &&
        std::memcmp(area0 + 4 * 1032, before.data() + 4 * 1032, before.size() - 4 * 1032) == 0;
    c.literal("search work table after copies outside 0 to 203", same, others_same, "unchanged",
              "area 3 overwritten, the others unchanged", "other areas changed");
}

// --- wavelength graph state ---------------------------------------------------

using Select = i16 (D5813_CONFORM_CALL* Api::*)(i32, i32);
struct Selector {
    const char* name;
    Select fn;
};
const Selector kSelectors[] = {{"dg_cdSelectGraph", &Api::dg_cdSelectGraph},
                               {"dg_saSelectGraph", &Api::dg_saSelectGraph},
                               {"dg_cdSelectAprox", &Api::dg_cdSelectAprox},
                               {"dg_cdSelectWavelenNo", &Api::dg_cdSelectWavelenNo}};

void selections(Ctx& c) {
    for (std::size_t k = 0; k < std::size(kSelectors); ++k) {
        const Selector& s = kSelectors[k];
        if (!c.has(reinterpret_cast<const void*>(c.api.*s.fn), s.name)) continue;
        auto fn = c.api.*s.fn;
        c.eq(call(s.name, 5, 1), fn(5, 1), 5);
        for (int flag : {0, 2, -1, 65536, 65537 + 1}) c.eq(call(s.name, 9, flag), fn(9, flag), 5);
        // Only the low 16 bits of the flag count: 65537 writes.
        c.eq(call(s.name, 6, 65537), fn(6, 65537), 6);
        c.eq(call(s.name, 0x12345, 1), fn(0x12345, 1), 0x2345);
        c.eq(call(s.name, 0x18000, 1), fn(0x18000, 1), -32768);
        c.eq(call(s.name, 0, 0), fn(0, 0), -32768);
        // The four fields are separate.
        fn(static_cast<i32>(100 + k), 1);
    }
    for (std::size_t k = 0; k < std::size(kSelectors); ++k) {
        const Selector& s = kSelectors[k];
        if (c.api.*s.fn)
            c.eq(call(s.name, 0, 0), (c.api.*s.fn)(0, 0), static_cast<long long>(100 + k));
    }
}

void wavelength_axis(Ctx& c) {
    D5813_NEED(c, dg_WavelenToPosition);
    D5813_NEED(c, dg_PositionToWavelen);
    for (const auto& v : d5813_test::kWavelengthVectors) {
        const double w = from_bits(v.wavelength);
        if (v.kind == 0) {
            if (!c.eq(call("dg_WavelenToPosition", w), c.api.dg_WavelenToPosition(w), v.position))
                return;
        } else {
            if (!c.same_bits(call("dg_PositionToWavelen", v.position),
                             c.api.dg_PositionToWavelen(v.position), w))
                return;
        }
    }
    // Only the low 16 bits of the position count.
    c.same_bits(call("dg_PositionToWavelen", 65536 + 450), c.api.dg_PositionToWavelen(65536 + 450),
                1660.0);
}

void cursor(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, dg_cdCursolPositionW);
    D5813_NEED(c, dg_cdCursolPositionP);
    D5813_NEED(c, dg_saCursolPositionW);
    D5813_NEED(c, dg_saCursolPositionP);
    D5813_NEED(c, dg_PositionToWavelen);
    c.same_bits(call("dg_cdCursolPositionW", 1550.0, 1), a.dg_cdCursolPositionW(1550.0, 1), 1550.0);
    c.same_bits(call("dg_cdCursolPositionW", 1.0, 2), a.dg_cdCursolPositionW(1.0, 2), 1550.0);
    c.same_bits(call("dg_cdCursolPositionW", 1.0, -1), a.dg_cdCursolPositionW(1.0, -1), 1550.0);
    c.eq(call("dg_cdCursolPositionP", 0, 0), a.dg_cdCursolPositionP(0, 0), 312);
    // The dg_sa names write the same cursor.
    c.same_bits(call("dg_saCursolPositionW", 1383.2, 1), a.dg_saCursolPositionW(1383.2, 1), 1383.2);
    c.same_bits(call("dg_cdCursolPositionW", 0.0, 0), a.dg_cdCursolPositionW(0.0, 0), 1383.2);
    c.eq(call("dg_cdCursolPositionP", 0, 0), a.dg_cdCursolPositionP(0, 0), 104);
    // A write by position returns the position given and stores its
    // wavelength; read back, 180 of the 360 positions that are not
    // multiples of 5 give the position below.
    int below = 0;
    for (int p = 0; p <= 450; ++p) {
        if (!c.eq(call("dg_saCursolPositionP", p, 1), a.dg_saCursolPositionP(p, 1), p)) return;
        if (!c.same_bits(
                call("dg_cdCursolPositionW", 0.0, 0) + " after position " + std::to_string(p),
                a.dg_cdCursolPositionW(0.0, 0), a.dg_PositionToWavelen(p)))
            return;
        const int back = a.dg_cdCursolPositionP(0, 0);
        if (p % 5 == 0) {
            if (!c.eq(call("dg_cdCursolPositionP", 0, 0) + " after position " + std::to_string(p),
                      back, p))
                return;
        } else if (back == p - 1) {
            ++below;
        } else if (!c.eq(
                       call("dg_cdCursolPositionP", 0, 0) + " after position " + std::to_string(p),
                       back, p)) {
            return;
        }
        if (p == 1 || p == 2 || p == 6 || p == 7) {
            c.eq(call("dg_cdCursolPositionP", 0, 0) + " after position " + std::to_string(p), back,
                 p - 1);
        }
    }
    c.eq("positions not multiples of 5 that read back one lower", below, 180);
    // A read by position is a 16-bit result.
    a.dg_cdCursolPositionW(1300.0 + 0.8 * 40000, 1);
    c.eq(call("dg_cdCursolPositionP", 0, 0) + " at 33300 nm", a.dg_cdCursolPositionP(0, 0),
         static_cast<int16_t>(40000));
}

void data_range_and_reals(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, dg_cdMaxMin);
    D5813_NEED(c, dg_saMaxMin);
    D5813_NEED(c, dg_cdGetDelay);
    D5813_NEED(c, dg_cdWdmZeroBun);
    D5813_NEED(c, dg_cdWdmSouBun);
    auto* in = static_cast<double*>(c.host.array(16));
    in[0] = 3.0;
    in[1] = 25.0;
    a.dg_saMaxMin(&in[0], &in[1], 1);
    auto* out = static_cast<double*>(c.host.array(16));
    out[0] = out[1] = -1.0;
    for (int flag : {0, 2, -1}) {
        a.dg_cdMaxMin(&out[0], &out[1], flag);
        c.same_bits(call("dg_cdMaxMin", &out[0], &out[1], flag) + ": max", out[0], 3.0);
        c.same_bits(call("dg_cdMaxMin", &out[0], &out[1], flag) + ": min", out[1], 25.0);
    }
    const double nan = from_bits(0x7ff8000000000123ull);
    a.dg_cdMaxMin(const_cast<double*>(&nan), &in[0], 1);
    a.dg_saMaxMin(&out[0], &out[1], 0);
    c.same_bits(call("dg_saMaxMin", &out[0], &out[1], 0) + ": a NaN max, whole", out[0], nan);
    auto* d = static_cast<double*>(c.host.array(32));
    for (int i = 0; i < 4; ++i) d[i] = 0.5 + i;
    a.dg_cdGetDelay(d, 1);
    auto* e = static_cast<double*>(c.host.array(32));
    for (int flag : {0, 2}) {
        for (int i = 0; i < 4; ++i) e[i] = 9.0;
        a.dg_cdGetDelay(e, flag);
        for (int i = 0; i < 4; ++i) {
            c.same_bits(call("dg_cdGetDelay", e, flag) + ": delay " + std::to_string(i), e[i],
                        0.5 + i);
        }
    }
    c.same_bits(call("dg_cdWdmZeroBun", -0.0, 1), a.dg_cdWdmZeroBun(-0.0, 1), -0.0);
    c.same_bits(call("dg_cdWdmZeroBun", 4.0, 0), a.dg_cdWdmZeroBun(4.0, 0), -0.0);
    c.same_bits(call("dg_cdWdmSouBun", 1e300, 1), a.dg_cdWdmSouBun(1e300, 1), 1e300);
    c.same_bits(call("dg_cdWdmSouBun", 4.0, 3), a.dg_cdWdmSouBun(4.0, 3), 1e300);
    c.same_bits(call("dg_cdWdmZeroBun", 4.0, 0) + " after dg_cdWdmSouBun",
                a.dg_cdWdmZeroBun(4.0, 0), -0.0);
}

void graph_curve(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, dg_cdGraphData);
    D5813_NEED(c, dg_saGraphData);
    D5813_NEED(c, dg_cdGetGraphData);
    D5813_NEED(c, dg_cdSelectGraph);
    D5813_NEED(c, dg_saSelectGraph);
    D5813_NEED(c, dg_saMatrixData);
    a.dg_cdSelectGraph(3, 1);
    a.dg_saSelectGraph(4, 1);
    double* cd = nullptr;
    double* sa = nullptr;
    c.eq(call("dg_cdGraphData", &cd), a.dg_cdGraphData(&cd), 3);
    c.eq(call("dg_saGraphData", &sa), a.dg_saGraphData(&sa), 4);
    if (!c.same_address("dg_saGraphData address against dg_cdGraphData", sa, cd) || !cd) return;
    for (int p = 0; p < 451; ++p) cd[p] = p * 0.25 - 7;
    auto* out = static_cast<double*>(c.host.array(451 * 8));
    c.eq(call("dg_cdGetGraphData", out), a.dg_cdGetGraphData(out), 3);
    c.same_bytes("dg_cdGetGraphData copy", out, cd, 451 * 8);
    auto* m = static_cast<unsigned char*>(a.dg_saMatrixData());
    c.same_address("dg_saMatrixData() again", a.dg_saMatrixData(), m);
    if (!m) return;
    for (int i = 0; i < 3632; ++i) m[i] = static_cast<unsigned char>(i);
    // graph_data and sa_matrix do not share a byte.
    c.holds("sa_matrix and graph_data apart",
            m + 3632 <= reinterpret_cast<unsigned char*>(cd) ||
                reinterpret_cast<unsigned char*>(cd + 451) <= m,
            "disjoint areas", "overlapping areas");
    c.same_bytes("graph_data after writing sa_matrix", out, cd, 451 * 8);
}

void null_graph_pointers(Ctx& c) {
    D5813_NEED(c, dg_cdGraphData);
    D5813_NEED(c, dg_saGraphData);
    D5813_NEED(c, dg_cdMaxMin);
    D5813_NEED(c, dg_cdSelectGraph);
    c.api.dg_cdSelectGraph(2, 1);
    const Ctx::LiteralFault literal(c, "results stored through null");
    c.eq(call("dg_cdGraphData", nullptr), c.api.dg_cdGraphData(nullptr), 2);
    c.eq(call("dg_saGraphData", nullptr), c.api.dg_saGraphData(nullptr), 0);
    double max = 8.0;
    c.api.dg_cdMaxMin(&max, nullptr, 1);
    double got = 0.0;
    c.api.dg_cdMaxMin(&got, nullptr, 0);
    c.same_bits("max after dg_cdMaxMin(&max, null, 1)", got, 8.0);
}

// --- graph scale -------------------------------------------------------------------

// The results where the literal behaviour differs: x86 converts a real
// outside the int32 range (infinities and not-a-numbers too) to INT32_MIN,
// so n = INT32_MIN gives a step of 10^INT32_MIN = 0, and a quotient of
// INT32_MIN gives INT32_MIN x the step.
struct Literal {
    double step, lower;
};

void scale_of(Ctx& c, double max, double min, double step, double lower,
              const Literal* literal = nullptr) {
    for (int sa = 0; sa < 2; ++sa) {
        auto* in = static_cast<double*>(c.host.array(16));
        in[0] = max;
        in[1] = min;
        c.api.dg_cdMaxMin(&in[0], &in[1], 1);
        auto* out = static_cast<double*>(c.host.array(16));
        out[0] = out[1] = 12345.0;
        const char* name = sa ? "dg_saCalcGraphScale" : "dg_cdCalcGraphScale";
        (sa ? c.api.dg_saCalcGraphScale : c.api.dg_cdCalcGraphScale)(&out[0], &out[1]);
        const std::string what =
            std::string(name) + " with max " + format_value(max) + ", min " + format_value(min);
        if (literal) {
            c.bits_or_literal(what + ": step", out[0], step, literal->step);
            c.bits_or_literal(what + ": lower bound", out[1], lower, literal->lower);
        } else {
            c.same_bits(what + ": step", out[0], step);
            c.same_bits(what + ": lower bound", out[1], lower);
        }
    }
}

#define D5813_NEED_SCALE(c)             \
    D5813_NEED(c, dg_cdMaxMin);         \
    D5813_NEED(c, dg_cdCalcGraphScale); \
    D5813_NEED(c, dg_saCalcGraphScale)

// Each row through both names, up to the first that fails.
template <std::size_t N>
void scale_rows(Ctx& c, const d5813_test::ScaleVector (&rows)[N]) {
    for (const auto& v : rows) {
        scale_of(c, from_bits(v.max), from_bits(v.min), from_bits(v.step), from_bits(v.lower));
        if (c.failed()) return;
    }
}

void scale_vectors(Ctx& c) {
    D5813_NEED_SCALE(c);
    scale_rows(c, d5813_test::kScaleVectors);
}

// Every decade of the double range: the step is 1 or 2 times the double
// nearest the decade's power of ten, also where a fifth of the range is that
// double or one of its neighbours.
constexpr d5813_test::ScaleVector kDecadeVectors[] = {
#include "vectors/graph_scale_decades.inc"
};

void scale_decades(Ctx& c) {
    D5813_NEED_SCALE(c);
    scale_rows(c, kDecadeVectors);
}

// Where the first pass's test of its top decides: the lower bound plus five
// steps on max, or above it with four steps below; measuring again from the
// lower bound would give another result in every row.
constexpr d5813_test::ScaleVector kTopVectors[] = {
#include "vectors/graph_scale_top.inc"
};

void scale_top(Ctx& c) {
    D5813_NEED_SCALE(c);
    scale_rows(c, kTopVectors);
}

// Where the logarithm of the literal behaviour is too close to call, or the
// power near a rounding midpoint: the exponent decided exactly, the power
// the double nearest it.
constexpr d5813_test::ScaleVector kEdgeVectors[] = {
#include "vectors/graph_scale_edges.inc"
};

// A step of 1, 2 or 5 times a power of ten and a lower bound that is a
// whole multiple of it: what a decimal exponent rounded to a neighbouring
// decade gives, the literal behaviour at a power's edge.
bool decade_result(double step, double lower) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(lower)) return false;
    const double e = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    bool nice = false;
    for (double k : {1.0, 2.0, 5.0, 10.0}) nice = nice || std::fabs(step - k * e) <= 1e-12 * step;
    const double q = lower / step;
    return nice && std::fabs(q - std::trunc(q)) <= 1e-9 * std::fmax(1.0, std::fabs(q));
}

void scale_edges(Ctx& c) {
    D5813_NEED_SCALE(c);
    for (const auto& v : kEdgeVectors) {
        const double step = from_bits(v.step), lower = from_bits(v.lower);
        for (int sa = 0; sa < 2; ++sa) {
            auto* in = static_cast<double*>(c.host.array(16));
            in[0] = from_bits(v.max);
            in[1] = from_bits(v.min);
            c.api.dg_cdMaxMin(&in[0], &in[1], 1);
            auto* out = static_cast<double*>(c.host.array(16));
            out[0] = out[1] = 12345.0;
            (sa ? c.api.dg_saCalcGraphScale : c.api.dg_cdCalcGraphScale)(&out[0], &out[1]);
            const std::string what =
                std::string(sa ? "dg_saCalcGraphScale" : "dg_cdCalcGraphScale") + " with max " +
                format_value(in[0]) + ", min " + format_value(in[1]);
            const bool exact =
                bits_of(out[0]) == bits_of(step) && bits_of(out[1]) == bits_of(lower);
            c.literal(what, exact, decade_result(out[0], out[1]),
                      "step " + format_value(step) + ", lower bound " + format_value(lower),
                      "the step and bound of a neighbouring decade",
                      "step " + format_value(out[0]) + ", lower bound " + format_value(out[1]));
        }
        if (c.failed()) return;
    }
}

// Ranges whose difference overflows, measured by halves: the fifth on and
// next to 5 x 1e307, where the step turns from 5e307 to 1e308, and a smaller
// end at every magnitude that still overflows.
struct HalvesVector {
    uint64_t max, min, step, lower, literal_step, literal_lower;
};
constexpr HalvesVector kHalvesVectors[] = {
#include "vectors/graph_scale_halves.inc"
};

void scale_halves(Ctx& c) {
    D5813_NEED_SCALE(c);
    for (const auto& v : kHalvesVectors) {
        const Literal literal{from_bits(v.literal_step), from_bits(v.literal_lower)};
        scale_of(c, from_bits(v.max), from_bits(v.min), from_bits(v.step), from_bits(v.lower),
                 &literal);
        if (c.failed()) return;
    }
}

void scale_examples(Ctx& c) {
    D5813_NEED_SCALE(c);
    const double nan = from_bits(0x7ff8000000000000ull);
    const double rows[][4] = {{25, 3, 5, 0},     {0.7, 0.5, 0.1, 0.5}, {7, 7, 1, 4.5},
                              {40, 10, 10, 10},  {64, 6, 20, 0},       {5000, 200, 1000, 0},
                              {-1, -20, 5, -20}, {9.7, 4.9, 2, 4},     {0, 0, 1, -2.5},
                              {3, nan, 1, 0.5},  {nan, 3, 1, nan},     {21, -3.5, 5, 0},
                              {3, 25, 5, 25},    {1.0, 0.5, 1, 0}};
    for (const auto& r : rows) scale_of(c, r[0], r[1], r[2], r[3]);
}

void scale_limits(Ctx& c) {
    D5813_NEED_SCALE(c);
    // Ranges no finite step describes take the equal case.
    // Literally: d is infinite, s = 0 and L = INT32_MIN x 0 = -0; the second
    // pass measures infinity again (step 0, lower bound -0), or from M = 3
    // d2 = 0.6000000000000001, step 1 and lower bound 0.
    const Literal infinite{0.0, -0.0}, from_three{1.0, 0.0};
    scale_of(c, INFINITY, 3, 1, INFINITY, &infinite);
    scale_of(c, 3, -INFINITY, 1, 0.5, &from_three);
    // Literally d rounds to 0, log10 is -infinity: step 0 in both passes.
    const Literal underflow{0.0, -0.0};
    scale_of(c, 4.9e-324, 0.0, 1, 4.9e-324 - 2.5, &underflow);
    // A difference beyond the largest double is measured by halves: a fifth
    // of 3.4e308 is 6.8e307, step 1e308, lower bound -1e308 (the top is
    // infinite, so there is no second pass).
    // Literally M - m is infinite, s = 0, L = -0; the second pass gives
    // d2 = 3.4e307: step 5e307, lower bound 0.
    const Literal halves{5.0 * 1e307, 0.0};
    scale_of(c, 1.7e308, -1.7e308, 1e308, -1e308, &halves);
    // A quotient beyond the int32 range is cut toward zero as a real: m / s
    // is 5e11, so L is m itself and the top lands on M.
    // Literally q = INT32_MIN, L = -4294967296 and the second pass takes
    // d2 = 200858993461.2: step 5e11, lower bound 0.
    const Literal cut{5e11, 0.0};
    scale_of(c, 1e12 + 10, 1e12, 2, 1e12, &cut);
    // Quotients from 2^31 up, step 1: 2^31 itself is beyond int32; a
    // fraction is cut toward zero, also just below 2^52 where adding 2^52
    // rounds up; from 2^52 every double is whole. Literally each first
    // quotient is INT32_MIN, and the second pass measures from -2^31.
    const Literal from_min_1e9{1e9, -2e9}, from_min_2e9{2e9, -2e9}, from_min_1e15{1e15, 0.0};
    scale_of(c, 2147483652.0, 2147483648.0, 1, 2147483648.0, &from_min_1e9);
    scale_of(c, 3000000004.75, 3000000000.75, 1, 3000000000.0, &from_min_2e9);
    scale_of(c, 3000000005.0, 3000000001.0, 1, 3000000001.0, &from_min_2e9);
    scale_of(c, 4503599627370500.0, 4503599627370495.5, 1, 4503599627370495.0, &from_min_1e15);
    scale_of(c, 4503599627370501.0, 4503599627370497.0, 1, 4503599627370497.0, &from_min_1e15);
}

// --- spectral attenuation -------------------------------------------------------------

void set_slot(Ctx& c, int s, int32_t ior, int32_t span, int32_t loss) {
    c.host.set<int32_t>(s, off::ior, ior);
    c.host.set<int32_t>(s, off::sa_span, span);
    c.host.set<int32_t>(s, off::sa_loss, loss);
}

bool attenuation(Ctx& c, const std::string& what, const double (&want)[4]) {
    auto* out = static_cast<double*>(c.host.array(32));
    for (int i = 0; i < 4; ++i) out[i] = -99.0;
    c.api.dg_saGetSpectralAtt(out);
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        ok = c.same_bits(
            call("dg_saGetSpectralAtt", out) + " " + what + ": element " + std::to_string(i),
            out[i], want[i]);
    }
    return ok;
}

constexpr double kMarker = 2147483647.0;

void spectral_vectors(Ctx& c) {
    D5813_NEED(c, dg_saGetSpectralAtt);
    for (const auto& v : d5813_test::kSpectralVectors) {
        // The vector's slot is slot 2; the others have no span.
        for (int s = 0; s < 4; ++s) set_slot(c, s, 1467000, 0, 555);
        set_slot(c, 2, v.ior, v.span, v.loss);
        const double want[4] = {kMarker, kMarker, from_bits(v.bits), kMarker};
        if (!attenuation(c,
                         "with ior " + std::to_string(v.ior) + ", sa_span " +
                             std::to_string(v.span) + ", sa_loss " + std::to_string(v.loss),
                         want))
            return;
    }
}

void spectral_edges(Ctx& c) {
    D5813_NEED(c, dg_saGetSpectralAtt);
    set_slot(c, 0, 1000000, 100000, 300);
    set_slot(c, 1, 1000000, -100000, 300);
    set_slot(c, 2, 1000000, 100000, 0);
    set_slot(c, 3, 1000000, 2147483647, 300);
    attenuation(c, "exact 0.2 dB/km, its negative, no loss, no span", {0.2, -0.2, 0.0, kMarker});
    set_slot(c, 0, 1000000, 0, 300);
    set_slot(c, 1, 1000000, 100000, 300);
    set_slot(c, 2, 1000000, 100000, 300);
    set_slot(c, 3, 1000000, 100000, 300);
    attenuation(c, "slot 0 without a span", {kMarker, 0.2, 0.2, 0.2});
    // An ior of 0 makes the distance infinite and the element 0.
    set_slot(c, 0, 0, 100000, 300);
    attenuation(c, "slot 0 with ior 0", {0.0, 0.2, 0.2, 0.2});
}

void spectral_empty_slot(Ctx& c) {
    D5813_NEED(c, dg_saGetSpectralAtt);
    D5813_NEED(c, d_SetAddr5813);
    for (int s = 0; s < 4; ++s) set_slot(c, s, 1000000, 100000, 300);
    c.api.d_SetAddr5813(1, nullptr, nullptr, nullptr);
    const Ctx::LiteralFault literal(c,
                                    "the null record of slot 1 read, results stored through null");
    attenuation(c, "slot 1 empty", {0.2, kMarker, 0.2, 0.2});
    c.api.dg_saGetSpectralAtt(nullptr);
}

}  // namespace

void add_search_cases(std::vector<Case>& cases) {
    cases.push_back({"search", "204 areas of 1032 bytes and the copy between them", nullptr, false,
                     search_areas});
    cases.push_back({"search", "areas outside 0 to 203 give null and copy nothing",
                     "areas addressed outside the table", false, search_areas_outside});
}

void add_graph_cases(std::vector<Case>& cases) {
    const char* f = "graphs";
    cases.push_back({f, "selections write on flag 1 only", nullptr, false, selections});
    cases.push_back(
        {f, "wavelength axis: independent vectors, bit for bit", nullptr, false, wavelength_axis});
    cases.push_back({f, "the shared cursor by wavelength and by position", nullptr, false, cursor});
    cases.push_back(
        {f, "data range, delays and the two kept reals", nullptr, false, data_range_and_reals});
    cases.push_back({f, "graph curve and matrix areas", nullptr, false, graph_curve});
    cases.push_back({f, "null graph pointers are not written", "results stored through null", false,
                     null_graph_pointers});
}

void add_graph_scale_cases(std::vector<Case>& cases) {
    const char* f = "graphscale";
    cases.push_back(
        {f, "independent vectors, bit for bit, through both names", nullptr, false, scale_vectors});
    cases.push_back(
        {f, "every decade of the double range, bit for bit", nullptr, false, scale_decades});
    cases.push_back({f, "at each power's edge the exponent is decided exactly",
                     "the decimal exponent left to the rounding of the logarithm and the power",
                     false, scale_edges});
    cases.push_back({f, "the first pass ends on its top, or above it", nullptr, false, scale_top});
    cases.push_back({f, "worked examples and edge cases", nullptr, false, scale_examples});
    cases.push_back({f, "infinite ranges, underflow and quotients beyond int32",
                     "out-of-range real to integer conversion and steps of no range", false,
                     scale_limits});
    cases.push_back({f, "ranges beyond the largest double, measured by halves",
                     "an infinite difference: step 0, then a second pass from -0", false,
                     scale_halves});
}

void add_spectral_cases(std::vector<Case>& cases) {
    const char* f = "spectral";
    cases.push_back({f, "independent vectors, bit for bit", nullptr, false, spectral_vectors});
    cases.push_back(
        {f, "exact values, markers and independent slots", nullptr, false, spectral_edges});
    cases.push_back({f, "an empty slot gets the marker", "the null record of an empty slot is read",
                     false, spectral_empty_slot});
}

}  // namespace d5813_conform
