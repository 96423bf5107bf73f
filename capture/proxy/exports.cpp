// The capture library's exports: one forwarder per row of the export table,
// with the row's name, argument bytes, stack cleanup and result type. Each
// passes its arguments to the real library's function untouched and gives
// back its result as the real one left it (a double on the x87 stack as its
// 80 bits, a 16-bit result sign-extended in the whole register).
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "d5813/export_table.h"
#include "data5813.h"
#include "platform.h"
#include "recorder.h"
#if !defined(_WIN32)
#include "d5813/capture_elf_names.h"
#endif

namespace d5813cap {
namespace {

// The result as the machine returns it.
template <typename T>
struct Machine {
    using type = T;
};
template <>
struct Machine<int16_t> {
    using type = int32_t;
};
#if defined(__i386__) && __SIZEOF_LONG_DOUBLE__ >= 10
template <>
struct Machine<double> {
    using type = long double;  // st(0) whole: storing and reloading it as is sets no x87 flag
};
#endif

template <typename T>
uint64_t raw(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<uint64_t>(static_cast<double>(v));
    } else {
        return static_cast<uint32_t>(v);
    }
}

template <typename... A>
Arguments pack(A... a) {
    Arguments args;
    ((args.value[args.count++] = raw(a)), ...);
    return args;
}

// The binary64 bits of an 80-bit x87 value that holds a double exactly, in
// integers (the x87 unit is not touched).
[[maybe_unused]] uint64_t x87_double_bits(const long double& x) {
    unsigned char b[16] = {};
    std::memcpy(b, &x, 10);
    uint64_t significand = 0;
    std::memcpy(&significand, b, 8);
    const unsigned top = static_cast<unsigned>(b[8]) | static_cast<unsigned>(b[9]) << 8;
    const uint64_t sign = static_cast<uint64_t>(top >> 15) << 63;
    const int exponent = static_cast<int>(top & 0x7fffu);
    if (exponent == 0x7fff) {  // infinity or NaN
        return sign | uint64_t{0x7ff} << 52 | ((significand << 1) >> 12);
    }
    if (significand == 0) return sign;
    const int e = exponent - 16383 + 1023;
    if (e >= 1) return sign | static_cast<uint64_t>(e) << 52 | ((significand << 1) >> 12);
    const int shift = 11 + 1 - e;  // a subnormal double
    return shift >= 64 ? sign : sign | (significand >> shift);
}

template <typename M>
uint64_t result_bits(const M& r) {
    if constexpr (std::is_same_v<M, long double>) {
        return x87_double_bits(r);
    } else {
        return raw(r);
    }
}

template <typename M>
constexpr ResultKind kind_of() {
    if constexpr (std::is_void_v<M>) return kResultNone;
    if constexpr (std::is_pointer_v<M>) return kResultPointer;
    if constexpr (std::is_floating_point_v<M>) return kResultReal;
    return kResultInt;
}

template <typename M>
M zero() {
    if constexpr (!std::is_void_v<M>) return M{};
}

template <typename M, typename Pack, typename Call>
M dispatch(int ordinal, Pack pack_arguments, Call call) {
    int state = g_state.load(std::memory_order_acquire);
    if (state == kUninitialised) {
        os::lock();
        if (g_state.load(std::memory_order_relaxed) == kUninitialised) initialise();
        os::unlock();
        state = g_state.load(std::memory_order_acquire);
    }
    if (state != kCapturing) {
        void* fn = g_real[ordinal];
        if (!fn) return zero<M>();
        return call(fn);
    }
    os::lock();
    if (g_state.load(std::memory_order_relaxed) != kCapturing) {  // the capture stopped
        os::unlock();
        void* fn = g_real[ordinal];
        if (!fn) return zero<M>();
        return call(fn);
    }
    void* fn = begin(ordinal, pack_arguments());
    const uint64_t started = os::now_ns();
    g_fp.valid = kFpRecorded;
    read_fp(g_fp.mxcsr_before, g_fp.cw_before);
    if constexpr (std::is_void_v<M>) {
        if (fn) call(fn);
        read_fp(g_fp.mxcsr_after, g_fp.cw_after);
        const uint64_t ended = os::now_ns();
        finish(kResultNone, 0, started, ended);
        os::unlock();
    } else {
        const M result = fn ? call(fn) : M{};
        read_fp(g_fp.mxcsr_after, g_fp.cw_after);
        const uint64_t ended = os::now_ns();
        finish(kind_of<M>(), result_bits(result), started, ended);
        os::unlock();
        return result;
    }
}

}  // namespace
}  // namespace d5813cap

// Hosts and tests call these through pointers of the header's types, and
// they call the real functions through the machine's: the difference is the
// point, so clang's function-type check is off for them.
#if defined(__clang__)
#define D5813CAP_TYPE_DIFFERS __attribute__((no_sanitize("function")))
#else
#define D5813CAP_TYPE_DIFFERS
#endif

#define D5813CAP_FORWARDER(ordinal, key, export_name, c_name, function, family, result, params,  \
                           named, forward, arguments, bytes)                                     \
    extern "C" D5813CAP_TYPE_DIFFERS d5813cap::Machine<result>::type D5813_CALL                  \
        d5813cap_##key named;                                                                    \
    extern "C" D5813CAP_TYPE_DIFFERS d5813cap::Machine<result>::type D5813_CALL                  \
        d5813cap_##key named {                                                                   \
        using M = d5813cap::Machine<result>::type;                                               \
        using Real = M(D5813_CALL*) params;                                                      \
        return d5813cap::dispatch<M>(                                                            \
            ordinal, [&] { return d5813cap::pack forward; },                                     \
            [&](void* fn) D5813CAP_TYPE_DIFFERS { return reinterpret_cast<Real>(fn) forward; }); \
    }
D5813_EXPORTS(D5813CAP_FORWARDER)
#undef D5813CAP_FORWARDER

#if !defined(_WIN32)
// The ELF symbols: the header's C names, each bound to its row's forwarder.
#define D5813CAP_ELF_NAME(key, c_name)                                                           \
    asm(".globl " #c_name "\n\t.type " #c_name ", @function\n\t.set " #c_name ", d5813cap_" #key \
        "\n");
D5813_CAPTURE_ELF_NAMES(D5813CAP_ELF_NAME)
#undef D5813CAP_ELF_NAME
#endif
