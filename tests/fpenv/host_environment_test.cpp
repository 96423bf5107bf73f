// Every export that computes with reals gives the bits of the default
// floating-point environment under whatever environment the host left, traps
// on nothing the host unmasked, and hands the environment back: the x87
// control word and flags and MXCSR's control bits exactly; MXCSR's flags
// exactly where the host left other control bits than the default, and
// otherwise the host's flags with at most the call's own added, as after any
// C function. The expected bits are the independent vectors and the limit
// cases worked by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/float_env.h"
#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

// MXCSR: masks in bits 7-12, rounding in 13-14, DAZ bit 6, FTZ bit 15.
constexpr uint32_t kCsr = 0x1f80;
constexpr uint32_t kCsrDown = kCsr | 0x2000, kCsrUp = kCsr | 0x4000, kCsrChop = kCsr | 0x6000;
constexpr uint32_t kCsrFtz = 0x8000, kCsrDaz = 0x0040;
// x87 control word: masks in bits 0-5, precision in 8-9, rounding in 10-11.
constexpr uint16_t kCw = 0x037f;
constexpr uint16_t kCw24 = 0x007f, kCw53 = 0x027f;
constexpr uint16_t kCwDown = kCw | 0x0400, kCwUp = kCw | 0x0800, kCwChop = kCw | 0x0c00;

// Each of the six exceptions (invalid, denormal, zero-divide, overflow,
// underflow, precision) unmasked alone.
constexpr uint32_t csr_unmasked(int e) { return kCsr & ~(0x80u << e); }
constexpr uint16_t cw_unmasked(int e) { return static_cast<uint16_t>(kCw & ~(1u << e)); }

const FloatEnv kEnvironments[] = {
    {"default", kCsr, kCw},
    {"x87 precision 24", kCsr, kCw24},
    {"x87 precision 53", kCsr, kCw53},
    {"x87 precision 64", kCsr, kCw},
    {"SSE round down", kCsrDown, kCw},
    {"SSE round up", kCsrUp, kCw},
    {"SSE round toward zero", kCsrChop, kCw},
    {"x87 round down", kCsr, kCwDown},
    {"x87 round up", kCsr, kCwUp},
    {"x87 round toward zero", kCsr, kCwChop},
    {"FTZ", kCsr | kCsrFtz, kCw},
    {"DAZ", kCsr | kCsrDaz, kCw},
    {"SSE invalid unmasked", csr_unmasked(0), kCw},
    {"SSE denormal unmasked", csr_unmasked(1), kCw},
    {"SSE zero-divide unmasked", csr_unmasked(2), kCw},
    {"SSE overflow unmasked", csr_unmasked(3), kCw},
    {"SSE underflow unmasked", csr_unmasked(4), kCw},
    {"SSE precision unmasked", csr_unmasked(5), kCw},
    {"x87 invalid unmasked", kCsr, cw_unmasked(0)},
    {"x87 denormal unmasked", kCsr, cw_unmasked(1)},
    {"x87 zero-divide unmasked", kCsr, cw_unmasked(2)},
    {"x87 overflow unmasked", kCsr, cw_unmasked(3)},
    {"x87 underflow unmasked", kCsr, cw_unmasked(4)},
    {"x87 precision unmasked", kCsr, cw_unmasked(5)},
    {"Delphi", 0x1900, 0x1332},
    {"Delphi, SSE and x87 toward zero", 0x1900 | 0x6000, 0x1332 | 0x0c00},
    {"everything unmasked, FTZ, DAZ, up, precision 24", 0x0000 | 0x4000 | kCsrFtz | kCsrDaz,
     0x0040 | 0x0800},
    {"flags already set", kCsr | 0x3f, kCw, 0x3f},
    {"Delphi with flags already set", 0x1900 | 0x32, 0x1332, 0x30},
    {"Delphi through the C library", kCsr, kCw, 0, SetBy::kCLibrary},
};

// x86's default NaN, which 0 / 0 gives.
constexpr uint64_t kDefaultNaN = 0xfff8000000000000ull;
constexpr uint64_t kInfBits = 0x7ff0000000000000ull;
constexpr uint64_t kSignalling = 0x7ff4000000005813ull;
constexpr uint64_t kQuietBit = 0x0008000000000000ull;
constexpr uint64_t kSubnormal = 0x000000000000abcdull;
constexpr uint64_t kMarkerBits = 0x41dfffffffc00000ull;  // 2147483647.0

// The documented hand-back of the environment (see the header).
bool handed_back(const EnvState& before, const EnvState& after) {
    constexpr uint32_t kFlags = 0x3f;
    if (after.x87_cw != before.x87_cw || after.x87_flags != before.x87_flags) return false;
    if ((before.mxcsr & ~kFlags) != kCsr) return after.mxcsr == before.mxcsr;
    return (after.mxcsr & ~kFlags) == kCsr && (after.mxcsr & before.mxcsr) == before.mxcsr;
}

TEST(HandedBack, FlagsMayGrowOnlyUnderTheDefaultControlBits) {
    const struct {
        uint32_t before, after;
        bool ok;
    } cases[] = {
        {kCsr, kCsr | 0x20, true},             // the call's inexact flag added
        {kCsr | 0x01, kCsr | 0x21, true},      // the host's flag kept, the call's added
        {kCsr | 0x01, kCsr | 0x20, false},     // the host's flag cleared
        {kCsr, kCsrChop, false},               // control bits changed
        {kCsrChop, kCsrChop, true},            // switched and put back
        {kCsrChop, kCsrChop | 0x20, false},    // switched: the flags come back exactly
        {kCsrChop | 0x20, kCsrChop, false},    // switched: nor may one be cleared
        {0x1900 | 0x32, 0x1900 | 0x32, true},  // Delphi's, flags set
        {kCsr | kCsrFtz, kCsr | kCsrFtz | 0x20, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(handed_back({c.before, kCw, 0}, {c.after, kCw, 0}), c.ok)
            << std::hex << c.before << " -> " << c.after;
    }
    EXPECT_FALSE(handed_back({kCsr, kCw, 0}, {kCsr, kCwChop, 0}));
    EXPECT_FALSE(handed_back({kCsr, kCw, 0}, {kCsr, kCw, 0x20}));
}

class HostEnvironment : public LibraryTest, public ::testing::WithParamInterface<FloatEnv> {
protected:
    // Runs call under the environment and notes every way it falls short:
    // a trap, an environment not handed back as documented, or a result
    // other than expected (compared after the host's environment is back).
    template <typename F>
    bool run(const std::string& what, F&& call) {
        const Outcome out = run_in(GetParam(), call);
        if (out.trapped) return fail(what, "trapped");
        if (!handed_back(out.before, out.after)) {
            std::ostringstream s;
            s << std::hex << "environment changed: MXCSR " << out.before.mxcsr << " -> "
              << out.after.mxcsr << ", x87 control " << out.before.x87_cw << " -> "
              << out.after.x87_cw << ", x87 flags " << out.before.x87_flags << " -> "
              << out.after.x87_flags;
            return fail(what, s.str());
        }
        return true;
    }
    void expect_bits(const std::string& what, uint64_t got, uint64_t want) {
        if (got == want) return;
        std::ostringstream s;
        s << std::hex << "got 0x" << got << ", want 0x" << want;
        fail(what, s.str());
    }
    void expect_int(const std::string& what, int64_t got, int64_t want) {
        if (got != want)
            fail(what, "got " + std::to_string(got) + ", want " + std::to_string(want));
    }
    bool fail(const std::string& what, const std::string& why) {
        if (failures_.size() < 20) failures_.push_back(what + ": " + why);
        ++failure_count_;
        return false;
    }
    void TearDown() override {
        for (const std::string& f : failures_) ADD_FAILURE() << GetParam().name << ": " << f;
        EXPECT_EQ(failure_count_, 0u) << GetParam().name;
        LibraryTest::TearDown();
    }

    // The graph scale of a data range, through both exports.
    void expect_scale(const std::string& what, uint64_t max_bits, uint64_t min_bits,
                      uint64_t step_bits, uint64_t lower_bits) {
        double max = from_bits(max_bits), min = from_bits(min_bits);
        double cd[2] = {}, sa[2] = {};
        if (!run(what, [&] {
                dg_cdMaxMin(&max, &min, 1);
                dg_cdCalcGraphScale(&cd[0], &cd[1]);
                dg_saCalcGraphScale(&sa[0], &sa[1]);
            })) {
            return;
        }
        expect_bits(what + " cd step", bits_of(cd[0]), step_bits);
        expect_bits(what + " cd lower", bits_of(cd[1]), lower_bits);
        expect_bits(what + " sa step", bits_of(sa[0]), step_bits);
        expect_bits(what + " sa lower", bits_of(sa[1]), lower_bits);
    }

    TrapCatcher catcher_;
    std::vector<std::string> failures_;
    std::size_t failure_count_ = 0;
};

std::string row(const char* kind, std::size_t i) {
    return std::string(kind) + " row " + std::to_string(i);
}

TEST_P(HostEnvironment, DistanceVectorsAndIorZero) {
    for (std::size_t i = 0; i < std::size(kDistanceVectors); ++i) {
        const DistanceVector& v = kDistanceVectors[i];
        rec(0).ior = v.ior;
        double got = 0.0, base = 0.0;
        if (!run(row("distance", i), [&] {
                got = d_distiorap(0, v.t, v.unit);
                if (v.unit == 5) base = d_disior(0, v.t);
            })) {
            continue;
        }
        expect_bits(row("distance", i), bits_of(got), v.bits);
        if (v.unit == 5) expect_bits(row("d_disior", i), bits_of(base), v.bits);
    }
    // ior 0 divides by zero: an infinity with the sign of t, NaN for t 0.
    rec(0).ior = 0;
    const struct {
        int32_t t;
        uint64_t bits;
    } limits[] = {{1, kInfBits}, {-1, kInfBits | (1ull << 63)}, {0, kDefaultNaN}};
    for (const auto& l : limits) {
        for (int32_t unit = 0; unit <= 5; ++unit) {
            double got = 0.0, base = 0.0;
            const std::string what =
                "ior 0, t " + std::to_string(l.t) + ", unit " + std::to_string(unit);
            if (!run(what, [&] {
                    got = d_distiorap(0, l.t, unit);
                    base = d_disior(0, l.t);
                })) {
                continue;
            }
            expect_bits(what, bits_of(got), l.bits);
            expect_bits(what + " d_disior", bits_of(base), l.bits);
        }
    }
}

// The worked examples of the sampling step: range 1000000, scale 10000.
TEST_P(HostEnvironment, SamplingStep) {
    const struct {
        int32_t resolution, step, points;
    } rows[] = {{150, 200, 501}, {200, 200, 501}, {250, 200, 501}, {299, 200, 501},
                {300, 400, 251}, {600, 600, 167}, {700, 800, 126}, {1000, 1000, 101}};
    for (const auto& r : rows) {
        rec(0).mn_smpres = r.resolution;
        int32_t result[3] = {};
        int16_t status = -2;
        const std::string what = "mn_smpres " + std::to_string(r.resolution);
        if (!run(what, [&] { status = d2_distbun(1000000, 10000, result); })) continue;
        expect_int(what + " status", status, 0);
        expect_int(what + " step", result[1], r.step);
        expect_int(what + " points", result[2], r.points);
    }
}

TEST_P(HostEnvironment, GraphScaleVectorsAndLimits) {
    for (std::size_t i = 0; i < std::size(kScaleVectors); ++i) {
        const ScaleVector& v = kScaleVectors[i];
        expect_scale(row("graph scale", i), v.max, v.min, v.step, v.lower);
    }
    // Worked by hand: |1e308 - -1e308| overflows, so d is taken from the
    // halves, 4e307, step 5e307 (0x7fd1ccf385ebc8a0), q -2, lower -1e308;
    // five steps overflow to inf, which is not below max: no second pass.
    expect_scale("1e308 / -1e308", 0x7fe1ccf385ebc8a0ull, 0xffe1ccf385ebc8a0ull,
                 0x7fd1ccf385ebc8a0ull, 0xffe1ccf385ebc8a0ull);
    expect_scale("-1e308 / 1e308", 0xffe1ccf385ebc8a0ull, 0x7fe1ccf385ebc8a0ull,
                 0x7fd1ccf385ebc8a0ull, 0x7fe1ccf385ebc8a0ull);
    // A NaN or an infinity takes the equal case: step 1, lower max - 2.5.
    expect_scale("3 / NaN", bits_of(3.0), kDefaultNaN, bits_of(1.0), bits_of(0.5));
    expect_scale("NaN / 3", kDefaultNaN, bits_of(3.0), bits_of(1.0), kDefaultNaN);
    expect_scale("signalling NaN / 3", kSignalling, bits_of(3.0), bits_of(1.0),
                 kSignalling | kQuietBit);
    expect_scale("inf / 0", kInfBits, 0, bits_of(1.0), kInfBits);
    // Subnormal inputs, which DAZ would read as zero: d rounds to 5e-324,
    // step 1e-323 (two units), q 0.
    expect_scale("3 units / 0", 3, 0, 2, 0);
}

TEST_P(HostEnvironment, WavelengthAxisAndCursor) {
    for (std::size_t i = 0; i < std::size(kWavelengthVectors); ++i) {
        const WavelengthVector& v = kWavelengthVectors[i];
        const double w = from_bits(v.wavelength);
        if (v.kind == 0) {
            int32_t position = -7;
            int16_t cursor = -7;
            if (!run(row("position", i), [&] {
                    position = dg_WavelenToPosition(w);
                    dg_cdCursolPositionW(w, 1);
                    cursor = dg_saCursolPositionP(0, 0);
                })) {
                continue;
            }
            expect_int(row("position", i), position, v.position);
            expect_int(row("cursor position", i), cursor, static_cast<int16_t>(v.position));
        } else {
            double got = 0.0, cursor = 0.0;
            int16_t written = 0;
            if (!run(row("wavelength", i), [&] {
                    got = dg_PositionToWavelen(v.position);
                    written = dg_cdCursolPositionP(v.position, 1);
                    cursor = dg_saCursolPositionW(0.0, 0);
                })) {
                continue;
            }
            expect_bits(row("wavelength", i), bits_of(got), v.wavelength);
            expect_bits(row("cursor wavelength", i), bits_of(cursor), v.wavelength);
            expect_int(row("cursor written", i), written, static_cast<int16_t>(v.position));
        }
    }
}

TEST_P(HostEnvironment, SpectralAttenuationVectorsAndIorZero) {
    for (int s = 1; s < 4; ++s) rec(s).sa_span = 0;
    auto check = [&](const std::string& what, int32_t ior, int32_t span, int32_t loss,
                     uint64_t want) {
        rec(0).ior = ior;
        rec(0).sa_span = span;
        rec(0).sa_loss = loss;
        double att[4] = {};
        if (!run(what, [&] { dg_saGetSpectralAtt(att); })) return;
        expect_bits(what, bits_of(att[0]), want);
        for (int s = 1; s < 4; ++s) expect_bits(what + " marker", bits_of(att[s]), kMarkerBits);
    };
    for (std::size_t i = 0; i < std::size(kSpectralVectors); ++i) {
        const SpectralVector& v = kSpectralVectors[i];
        check(row("spectral", i), v.ior, v.span, v.loss, v.bits);
    }
    // ior 0: the distance is infinite and the attenuation zero, signed.
    check("ior 0", 0, 100000, 300, 0);
    check("ior 0, negative loss", 0, 100000, -300, 1ull << 63);
}

// Doubles the host stores come back with their bits, a signalling NaN only
// quieted where a 32-bit x86 return on the x87 stack always quieted it, and
// neither raises anything.
TEST_P(HostEnvironment, StoredDoublesComeBackWithoutRaising) {
#if defined(__i386__) || defined(_M_IX86)
    constexpr uint64_t kReturnedSignalling = kSignalling | kQuietBit;
#else
    constexpr uint64_t kReturnedSignalling = kSignalling;
#endif
    const struct {
        uint64_t stored, returned;
    } values[] = {{kSignalling, kReturnedSignalling},
                  {kSignalling | (1ull << 63), kReturnedSignalling | (1ull << 63)},
                  {kSubnormal, kSubnormal},
                  {kSubnormal | (1ull << 63), kSubnormal | (1ull << 63)},
                  {kDefaultNaN, kDefaultNaN},
                  {kInfBits, kInfBits},
                  {0, 0},
                  {1ull << 63, 1ull << 63},
                  {bits_of(1550.0), bits_of(1550.0)}};
    for (const auto& v : values) {
#if defined(__i386__) || defined(_M_IX86)
        // A subnormal result reaches the host on the x87 stack as an
        // extended real; with x87 underflow unmasked the host's own store of
        // it as a double traps, in the host, whatever the library does.
        const bool tiny = (v.stored & 0x7ff0000000000000ull) == 0 && (v.stored << 1) != 0;
        if (tiny && (GetParam().x87_cw & 0x10) == 0) continue;
#endif
        std::ostringstream s;
        s << std::hex << "stored 0x" << v.stored;
        double x;  // not through a function: unoptimised 32-bit code returns it on the x87 stack
        std::memcpy(&x, &v.stored, sizeof x);
        double cursor = 0.0, zero = 0.0, sou = 0.0, max = x, min = x, back[2] = {};
        double delays[4] = {x, x, x, x}, delays_back[4] = {};
        if (!run(s.str(), [&] {
                dg_cdCursolPositionW(x, 1);
                cursor = dg_saCursolPositionW(0.0, 0);
                dg_cdWdmZeroBun(x, 1);
                zero = dg_cdWdmZeroBun(0.0, 0);
                dg_cdWdmSouBun(x, 1);
                sou = dg_cdWdmSouBun(0.0, 0);
                dg_saMaxMin(&max, &min, 1);
                dg_cdMaxMin(&back[0], &back[1], 0);
                dg_cdGetDelay(delays, 1);
                dg_cdGetDelay(delays_back, 0);
            })) {
            continue;
        }
        expect_bits(s.str() + " cursor", bits_of(cursor), v.returned);
        expect_bits(s.str() + " wdm_zero_bun", bits_of(zero), v.returned);
        expect_bits(s.str() + " wdm_sou_bun", bits_of(sou), v.returned);
        expect_bits(s.str() + " graph_max", bits_of(back[0]), v.stored);
        expect_bits(s.str() + " graph_min", bits_of(back[1]), v.stored);
        expect_bits(s.str() + " cd_delay", bits_of(delays_back[3]), v.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, HostEnvironment, ::testing::ValuesIn(kEnvironments),
                         [](const ::testing::TestParamInfo<FloatEnv>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 const bool word = (*c >= 'a' && *c <= 'z') ||
                                                   (*c >= 'A' && *c <= 'Z') ||
                                                   (*c >= '0' && *c <= '9');
                                 name += word ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace d5813_test
