// The floating-point environment hosts leave behind: every export that
// computes with reals, called under other rounding, flush-to-zero,
// denormals-are-zero, unmasked exceptions and x87 settings, gives the bits of
// the independent vectors, traps on nothing, and hands the environment back
// as documented: the x87 control word and flags and MXCSR's control bits
// exactly; MXCSR's flags exactly where the host left other control bits than
// the default, and otherwise the host's flags with at most the call's own
// added, as after any C function.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "catalogue/families.h"
#include "support/vectors.h"

namespace d5813_conform {
namespace {

#if defined(__i386__) || defined(__x86_64__)

// MXCSR: flags in bits 0-5, DAZ bit 6, masks in 7-12, rounding in 13-14,
// FTZ bit 15. x87 control word: masks in bits 0-5, precision in 8-9,
// rounding in 10-11.
constexpr uint32_t kCsr = 0x1f80, kDaz = 0x0040, kFtz = 0x8000;
constexpr uint32_t kDown = 0x2000, kUp = 0x4000, kChop = 0x6000;
constexpr uint16_t kCw = 0x037f;

struct Env {
    const char* name;
    uint32_t mxcsr;  // control and the flags the host has already set
    uint16_t x87_cw;
    uint16_t x87_flags;  // exception flags already set (of masked exceptions)
};

const Env kEnvironments[] = {
    {"the default, flags clear", kCsr, kCw, 0},
    {"every flag already set", kCsr | 0x3f, kCw, 0x3f},
    {"SSE round down", kCsr | kDown, kCw, 0},
    {"SSE round up", kCsr | kUp, kCw, 0},
    {"SSE round toward zero", kCsr | kChop, kCw, 0},
    {"FTZ", kCsr | kFtz, kCw, 0},
    {"DAZ", kCsr | kDaz, kCw, 0},
    {"FTZ and DAZ, invalid flag set", kCsr | kFtz | kDaz | 0x01, kCw, 0},
    {"SSE precision unmasked", kCsr & ~0x1000u, kCw, 0},
    {"SSE underflow and denormal unmasked", kCsr & ~0x0900u, kCw, 0},
    {"Delphi", 0x1900, 0x1332, 0},
    {"Delphi with flags set, toward zero", 0x1900 | kChop | 0x32, 0x1332 | 0x0c00, 0x30},
    {"x87 precision 53", kCsr, 0x027f, 0},
    {"x87 precision 24", kCsr, 0x007f, 0},
    {"everything unmasked, FTZ, DAZ, up, x87 precision 24", kUp | kFtz | kDaz, 0x0840, 0},
};

struct State {
    uint32_t mxcsr;
    uint16_t x87_cw;
    uint16_t x87_flags;  // the six exception flags, stack fault and summary
};

State read_state() {
    State s;
    uint16_t sw;
    asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
    asm volatile("fnstcw %0" : "=m"(s.x87_cw));
    asm volatile("fnstsw %0" : "=m"(sw));
    s.x87_flags = static_cast<uint16_t>(sw & 0xff);
    return s;
}

// fldenv loads the control word and the flags together; a flag whose
// exception is masked raises nothing.
void write_state(const State& s) {
    uint16_t image[14];  // the 28-byte environment of 32-bit operands
    asm volatile("fnstenv %0" : "=m"(image));
    image[0] = s.x87_cw;
    image[2] = static_cast<uint16_t>((image[2] & ~0x80ffu) | s.x87_flags);
    asm volatile("fldenv %0" : : "m"(image) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(s.mxcsr) : "memory");
}

// What the host may find after a call that started from `before`.
bool handed_back(const State& before, const State& after) {
    constexpr uint32_t kFlags = 0x3f;
    if (after.x87_cw != before.x87_cw || after.x87_flags != before.x87_flags) return false;
    if ((before.mxcsr & ~kFlags) != kCsr) return after.mxcsr == before.mxcsr;
    return (after.mxcsr & ~kFlags) == kCsr && (after.mxcsr & before.mxcsr) == before.mxcsr;
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

std::string text_of(const State& s) {
    return "MXCSR " + hex(s.mxcsr) + ", x87 control " + hex(s.x87_cw) + ", x87 flags " +
           hex(s.x87_flags);
}

// Calls under one environment, each followed by the catalogue's own
// environment again before anything is compared.
class Under {
public:
    Under(Ctx& c, const Env& env)
        : c_(c), env_(env), host_{env.mxcsr, env.x87_cw, env.x87_flags}, own_(read_state()) {}

    // Runs call() under the environment; false (the case failed) when the
    // environment did not come back as handed_back() allows.
    // x87 flags in `own_flags` are left out of the comparison: those the
    // catalogue's own code raises.
    template <typename F>
    bool run(const std::string& what, F&& call, uint16_t own_flags = 0) {
        write_state(host_);
        // As the registers hold it (the x87 control word's bit 6 reads as 1).
        State before = read_state();
        call();
        State after = read_state();
        write_state(own_);
        before.x87_flags &= static_cast<uint16_t>(~own_flags);
        after.x87_flags &= static_cast<uint16_t>(~own_flags);
        return c_.holds(what + " under " + env_.name, handed_back(before, after),
                        "the host's environment back (MXCSR flags of the call's own added "
                        "only under the default control bits): " +
                            text_of(before),
                        text_of(after));
    }
    std::string name(const std::string& what) const { return what + " under " + env_.name; }
    const Env& env() const { return env_; }

private:
    Ctx& c_;
    const Env& env_;
    const State host_;
    const State own_;
};

constexpr d5813_test::ScaleVector kDecadeVectors[] = {
#include "vectors/graph_scale_decades.inc"
};

bool distances(Ctx& c, Under& u) {
    for (const auto& v : d5813_test::kDistanceVectors) {
        c.host.set<int32_t>(0, off::ior, v.ior);
        double got = 0.0, base = 0.0;
        const std::string what =
            call("d_distiorap", 0, v.t, v.unit) + " with ior " + std::to_string(v.ior);
        if (!u.run(what, [&] {
                got = c.api.d_distiorap(0, v.t, v.unit);
                base = c.api.d_disior(0, v.t);
            }))
            return false;
        if (!c.same_bits(u.name(what), got, from_bits(v.bits))) return false;
        if (v.unit == 5 && !c.same_bits(u.name(call("d_disior", 0, v.t)), base, from_bits(v.bits)))
            return false;
    }
    return true;
}

bool scales(Ctx& c, Under& u, const d5813_test::ScaleVector* rows, std::size_t n) {
    auto* range = static_cast<double*>(c.host.array(16));
    auto* cd = static_cast<double*>(c.host.array(16));
    auto* sa = static_cast<double*>(c.host.array(16));
    for (std::size_t i = 0; i < n; ++i) {
        const auto& v = rows[i];
        range[0] = from_bits(v.max);
        range[1] = from_bits(v.min);
        cd[0] = cd[1] = sa[0] = sa[1] = 12345.0;
        const std::string what = "dg_cdCalcGraphScale and dg_saCalcGraphScale with max " +
                                 format_value(range[0]) + ", min " + format_value(range[1]);
        if (!u.run(what, [&] {
                c.api.dg_cdMaxMin(&range[0], &range[1], 1);
                c.api.dg_cdCalcGraphScale(&cd[0], &cd[1]);
                c.api.dg_saCalcGraphScale(&sa[0], &sa[1]);
            }))
            return false;
        const double step = from_bits(v.step), lower = from_bits(v.lower);
        if (!c.same_bits(u.name(what) + ": cd step", cd[0], step) ||
            !c.same_bits(u.name(what) + ": cd lower bound", cd[1], lower) ||
            !c.same_bits(u.name(what) + ": sa step", sa[0], step) ||
            !c.same_bits(u.name(what) + ": sa lower bound", sa[1], lower))
            return false;
    }
    return true;
}

bool wavelengths(Ctx& c, Under& u) {
    for (const auto& v : d5813_test::kWavelengthVectors) {
        const double w = from_bits(v.wavelength);
        if (v.kind == 0) {
            int32_t got = 0;
            const std::string what = call("dg_WavelenToPosition", w);
            if (!u.run(what, [&] { got = c.api.dg_WavelenToPosition(w); }) ||
                !c.eq(u.name(what), got, v.position))
                return false;
        } else {
            double got = 0.0;
            const std::string what = call("dg_PositionToWavelen", v.position);
            if (!u.run(what, [&] { got = c.api.dg_PositionToWavelen(v.position); }) ||
                !c.same_bits(u.name(what), got, w))
                return false;
        }
    }
    return true;
}

bool spectral(Ctx& c, Under& u) {
    auto* out = static_cast<double*>(c.host.array(32));
    for (const auto& v : d5813_test::kSpectralVectors) {
        for (int s = 0; s < 4; ++s) c.host.set<int32_t>(s, off::sa_span, 0);
        c.host.set<int32_t>(1, off::ior, v.ior);
        c.host.set<int32_t>(1, off::sa_span, v.span);
        c.host.set<int32_t>(1, off::sa_loss, v.loss);
        const std::string what = call("dg_saGetSpectralAtt", out) + " with ior " +
                                 std::to_string(v.ior) + ", sa_span " + std::to_string(v.span) +
                                 ", sa_loss " + std::to_string(v.loss);
        if (!u.run(what, [&] { c.api.dg_saGetSpectralAtt(out); }) ||
            !c.same_bits(u.name(what) + ": element 1", out[1], from_bits(v.bits)))
            return false;
    }
    return true;
}

// The sampling step divides in doubles: range 1000000, scale 10000 (c 200).
bool sampling(Ctx& c, Under& u) {
    const int32_t worked[][3] = {
        {150, 200, 501}, {299, 200, 501}, {300, 400, 251}, {700, 800, 126}, {1000, 1000, 101}};
    auto* out = static_cast<int32_t*>(c.host.array(12));
    for (const auto& w : worked) {
        c.host.set<int32_t>(0, off::mn_smpres, w[0]);
        int16_t status = -2;
        const std::string what =
            call("d2_distbun", 1000000, 10000, out) + " with mn_smpres " + std::to_string(w[0]);
        if (!u.run(what, [&] { status = c.api.d2_distbun(1000000, 10000, out); })) return false;
        if (!c.eq(u.name(what), status, 0) || !c.eq(u.name(what) + ": element 1", out[1], w[1]) ||
            !c.eq(u.name(what) + ": element 2", out[2], w[2]))
            return false;
    }
    return true;
}

// The cursor converts between wavelength and position; the kept reals come
// back as the host stored them.
bool cursor_and_kept_reals(Ctx& c, Under& u) {
    double cursor = 0.0, zero = 0.0, sou = 0.0, zero_back = 0.0, sou_back = 0.0;
    int16_t position = 0;
    if (!u.run("dg_cdCursolPositionP, dg_cdCursolPositionW, dg_cdWdmZeroBun and dg_cdWdmSouBun",
               [&] {
                   c.api.dg_cdCursolPositionP(450, 1);
                   cursor = c.api.dg_cdCursolPositionW(0.0, 0);
                   position = c.api.dg_cdCursolPositionP(0, 0);
                   zero = c.api.dg_cdWdmZeroBun(-1.25, 1);
                   sou = c.api.dg_cdWdmSouBun(1e300, 1);
                   zero_back = c.api.dg_cdWdmZeroBun(0.0, 0);
                   sou_back = c.api.dg_cdWdmSouBun(0.0, 0);
               }))
        return false;
    // Position 450 is wavelength 1660 (the axis vectors).
    return c.same_bits(u.name(call("dg_cdCursolPositionW", 0.0, 0)), cursor, 1660.0) &&
           c.eq(u.name(call("dg_cdCursolPositionP", 0, 0)), position, 450) &&
           c.same_bits(u.name(call("dg_cdWdmZeroBun", -1.25, 1)), zero, -1.25) &&
           c.same_bits(u.name(call("dg_cdWdmSouBun", 1e300, 1)), sou, 1e300) &&
           c.same_bits(u.name(call("dg_cdWdmZeroBun", 0.0, 0)), zero_back, -1.25) &&
           c.same_bits(u.name(call("dg_cdWdmSouBun", 0.0, 0)), sou_back, 1e300);
}

// Doubles the host stores come back with their bits, a signalling NaN quieted
// only where a return on the x87 stack (32-bit x86) has always quieted it.
bool stored_doubles(Ctx& c, Under& u) {
    constexpr uint64_t kSign = uint64_t{1} << 63;
    constexpr uint64_t kSignalling = 0x7ff4000000005813u, kSubnormal = 0xabcdu;
#if defined(__i386__)
    constexpr uint64_t kQuiet = uint64_t{1} << 51;
#else
    constexpr uint64_t kQuiet = 0;
#endif
    constexpr uint64_t kReturned = kSignalling | kQuiet, kQuiet1 = 0x7ff0000000000001u | kQuiet;
    const struct {
        uint64_t stored, returned;
    } values[] = {{kSignalling, kReturned},
                  {kSignalling | kSign, kReturned | kSign},
                  {0x7ff0000000000001u, kQuiet1},
                  {kSubnormal, kSubnormal},
                  {kSubnormal | kSign, kSubnormal | kSign},
                  {1, 1},
                  {0x000fffffffffffffu, 0x000fffffffffffffu},
                  {0x000fffffffffffffu | kSign, 0x000fffffffffffffu | kSign},
                  {0x7ff0000000000000u, 0x7ff0000000000000u},
                  {kSign, kSign}};
    for (const auto& v : values) {
#if defined(__i386__)
        // A subnormal reaches the host on the x87 stack as an extended real;
        // with x87 underflow or denormal unmasked, the host's own store of it
        // as a double traps in the host, whatever the library does.
        const bool tiny = (v.stored << 1) != 0 && (v.stored << 1) < (uint64_t{1} << 53);
        if (tiny && (u.env().x87_cw & 0x12) != 0x12) continue;
        // Code of the catalogue's own may store and reload the double result
        // (the stack-measuring thunk, unoptimised builds), which flags a
        // subnormal as a denormal operand.
        const uint16_t own_flags = tiny ? 0x02 : 0;
#else
        const uint16_t own_flags = 0;
#endif
        const double x = from_bits(v.stored);
        double zero = 0.0, sou = 0.0;
        const std::string what = "dg_cdWdmZeroBun and dg_cdWdmSouBun storing " + format_value(x);
        if (!u.run(
                what,
                [&] {
                    c.api.dg_cdWdmZeroBun(x, 1);
                    zero = c.api.dg_cdWdmZeroBun(0.0, 0);
                    c.api.dg_cdWdmSouBun(x, 1);
                    sou = c.api.dg_cdWdmSouBun(0.0, 0);
                },
                own_flags))
            return false;
        if (!c.same_bits(u.name(what) + ": dg_cdWdmZeroBun", zero, from_bits(v.returned)) ||
            !c.same_bits(u.name(what) + ": dg_cdWdmSouBun", sou, from_bits(v.returned)))
            return false;
    }
    return true;
}

void every_environment(Ctx& c) {
    D5813_NEED(c, d_distiorap);
    D5813_NEED(c, d_disior);
    D5813_NEED(c, d2_distbun);
    D5813_NEED(c, dg_cdMaxMin);
    D5813_NEED(c, dg_cdCalcGraphScale);
    D5813_NEED(c, dg_saCalcGraphScale);
    D5813_NEED(c, dg_WavelenToPosition);
    D5813_NEED(c, dg_PositionToWavelen);
    D5813_NEED(c, dg_saGetSpectralAtt);
    D5813_NEED(c, dg_cdCursolPositionP);
    D5813_NEED(c, dg_cdCursolPositionW);
    D5813_NEED(c, dg_cdWdmZeroBun);
    D5813_NEED(c, dg_cdWdmSouBun);
    for (const Env& env : kEnvironments) {
        Under u(c, env);
        if (!distances(c, u) || !sampling(c, u) ||
            !scales(c, u, d5813_test::kScaleVectors, std::size(d5813_test::kScaleVectors)) ||
            !scales(c, u, kDecadeVectors, std::size(kDecadeVectors)) || !wavelengths(c, u) ||
            !spectral(c, u) || !cursor_and_kept_reals(c, u) || !stored_doubles(c, u))
            return;
    }
}

#else

void every_environment(Ctx& c) { c.skip("the floating-point registers are those of x86"); }

#endif

}  // namespace

void add_fpenv_cases(std::vector<Case>& cases) {
    cases.push_back({"fpenv",
                     "real results and the host's environment under every environment a host "
                     "leaves",
                     nullptr, false, every_environment});
}

}  // namespace d5813_conform
