// The floating-point environment of a call.
//
// Hosts leave any environment behind: Delphi unmasks the invalid, zero-divide
// and overflow exceptions, drawing code sets the rounding to chop, DSP code
// sets flush-to-zero. Every real the library computes is nonetheless that of
// the default environment (round to nearest, no flush-to-zero or
// denormals-are-zero, exceptions masked), no exception the host unmasked is
// raised, and the host's control bits always come back as it left them.
//
// - SSE: every export that does real arithmetic or converts a real to an
//   integer runs it through in_default_env(). It reads MXCSR once. When the
//   host's control bits are the default ones it switches nothing and
//   restores nothing: the status flags are then left as the call's
//   arithmetic leaves them, as after any C function (a flag can only be
//   added, never cleared, and with every exception masked no flag traps,
//   then or later). Only when the control bits differ does it load the
//   default, and then it writes the host's exact MXCSR back at the end,
//   flags included. That is one stmxcsr and a compare in the common case;
//   a second stmxcsr to see whether the call changed a flag costs as much
//   again (it waits for the SSE work in flight) and buys nothing a host of
//   the default environment can rely on.
// - x87, on the 32-bit target: the library does no x87 arithmetic (reals are
//   SSE2, the graph scale's exponent is decided in integers, no libm). The
//   one x87 instruction is the load of a double result onto the x87 stack
//   that the calling convention asks for. Computed results are never
//   subnormal or signalling, so that load sets no flag; values the host
//   stored and reads back go through real_result(), an extended-precision load
//   that cannot raise or set anything. So the x87 control word and flags are
//   never touched.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace d5813::fpenv {

#if defined(__SSE2__)

// MXCSR: all six exceptions masked, round to nearest, FTZ and DAZ off.
inline constexpr uint32_t kDefaultCsr = 0x1f80;
inline constexpr uint32_t kFlagBits = 0x3f;

// "memory": loads from records and the common block stay after the switch,
// stores of results before the restore.
[[gnu::always_inline]] inline void write_csr(uint32_t csr) {
    asm volatile("ldmxcsr %0" : : "m"(csr) : "memory");
}

// Ties a value to this point of the instruction stream: arithmetic on an
// argument cannot start before the switch, nor a result be finished after
// the restore (the compiler knows nothing of MXCSR).
template <typename T>
[[gnu::always_inline]] inline void pin(T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        asm volatile("" : "+x"(value));
    } else {
        asm volatile("" : "+r"(value));
    }
}

class DefaultEnv {
public:
    // The host's value read straight into its place: no copy to keep.
    [[gnu::always_inline]] DefaultEnv() {
        asm volatile("stmxcsr %0" : "=m"(host_));
        if (switched()) write_csr(kDefaultCsr);
    }
    // The host's exact MXCSR, only where the control bits were switched: in
    // the default environment the flags are the call's to add to.
    [[gnu::always_inline]] ~DefaultEnv() {
        if (switched()) write_csr(host_);
    }
    DefaultEnv(const DefaultEnv&) = delete;
    DefaultEnv& operator=(const DefaultEnv&) = delete;

private:
    [[gnu::always_inline]] bool switched() const { return (host_ & ~kFlagBits) != kDefaultCsr; }
    uint32_t host_;
};

// f(args...) in the default environment; the host's control bits afterwards.
template <typename F, typename... Args>
[[gnu::always_inline]] inline auto in_default_env(F f, Args... args) {
    const DefaultEnv env;
    (pin(args), ...);
    if constexpr (std::is_void_v<decltype(f(args...))>) {
        f(args...);
    } else {
        auto result = f(args...);
        pin(result);
        return result;
    }
}

#else

template <typename F, typename... Args>
inline auto in_default_env(F f, Args... args) {
    return f(args...);
}

#endif

// fn(args...) in the default environment. fn is called by name from a
// lambda, never through a pointer (which sanitized builds check, and which
// unoptimised builds would not inline).
#define D5813_IN_DEFAULT_ENV(fn, ...) \
    ::d5813::fpenv::in_default_env([](auto... a) { return fn(a...); }, __VA_ARGS__)

#if defined(__i386__) && __SIZEOF_LONG_DOUBLE__ >= 10

// On the 32-bit target a double result travels on the x87 stack. Loading a
// double there quiets a signalling NaN with the invalid flag, which traps in
// the host when it has unmasked it, and flags a subnormal; loading the same
// value as an 80-bit real does neither. The NaN is quieted as the double
// load would quiet it, so the host sees the bits it always has. (A build
// with a 64-bit long double returns the double itself.)
using RealResult = long double;

inline long double real_result(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const uint32_t field = static_cast<uint32_t>(bits >> 52) & 0x7ffu;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    // Normal numbers, zeros, infinities and quiet NaNs load as doubles with no
    // flag: the common case takes the plain load, not the 80-bit store and
    // reload below (a store-forwarding stall). Normal is one unsigned
    // compare: fields 1..0x7fe, 0 and 0x7ff wrapping out of the range.
    if ((field - 1u) < 0x7feu || fraction == 0 || (field == 0x7ff && (fraction >> 51) != 0))
        return x;
    const uint16_t sign = static_cast<uint16_t>((bits >> 48) & 0x8000u);
    constexpr uint64_t kInteger = uint64_t{1} << 63;
    uint64_t significand = 0;
    uint32_t exponent = 0;
    if (field == 0x7ff) {
        exponent = 0x7fff;
        significand = kInteger | (fraction << 11);
        if (fraction != 0) significand |= uint64_t{1} << 62;  // quiet
    } else if (field != 0) {
        exponent = field - 1023 + 16383;
        significand = kInteger | (fraction << 11);
    } else if (fraction != 0) {  // subnormal: normal in the wider exponent range
        const int lead = std::countl_zero(fraction);
        exponent = static_cast<uint32_t>(16383 + 63 - 1074 - lead);
        significand = fraction << lead;
    }
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &significand, 8);
    const uint16_t top = static_cast<uint16_t>(sign | exponent);
    std::memcpy(raw + 8, &top, 2);
    long double result;
    std::memcpy(&result, raw, sizeof result);
    return result;
}

#else

using RealResult = double;
inline double real_result(double x) { return x; }

#endif

}  // namespace d5813::fpenv
