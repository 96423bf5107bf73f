// The benchmark's reference implementation: for every benchmarked export a
// function of the same signature, named ref_<export>, that gives the same
// results and has the same effects for every input, written as directly as
// the work allows. It is built as a shared library / DLL of its own with the
// library's flags and reached through pointers resolved by name, as the
// library is.
//
// Host memory is reached with memcpy at the fixed offsets, as the records,
// caller arrays and tables may sit at any address.
#pragma once

#include <cstdint>
#include <cstring>

#include "data5813.h"

#if defined(_WIN32)
#define REF_EXPORT extern "C" __declspec(dllexport)
#else
#define REF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace ref {

// A 16-bit result handed back sign-extended in the whole register, as the
// library's are: the reference returns the int32 it widens to.
using Wide16 = int32_t;

template <typename T>
inline T load(const void* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
inline void store(void* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

inline int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

// The cheapest correct environment work of an export that computes with
// reals: one read of MXCSR; the default (0x1f80) loaded only when the host's
// control bits differ, and then the host's value loaded back at the end. In
// the default environment the call's flags stay, as after any C function.
class DefaultCsr {
public:
    DefaultCsr() {
        asm volatile("stmxcsr %0" : "=m"(saved_));
        if ((saved_ & ~0x3fu) != 0x1f80u) {
            const uint32_t standard = 0x1f80u;
            asm volatile("ldmxcsr %0" : : "m"(standard) : "memory");
            loaded_ = true;
        }
    }
    ~DefaultCsr() {
        if (loaded_) asm volatile("ldmxcsr %0" : : "m"(saved_) : "memory");
    }

private:
    uint32_t saved_;
    bool loaded_ = false;
};

// Holds a value at this point: the compiler knows nothing of MXCSR, so
// arguments are held just after the switch and results just before the
// restore, or their arithmetic could move to the other side of either.
template <typename T>
inline void hold(T& v) {
    if constexpr (sizeof(T) == 8 && static_cast<T>(0.5) != 0) {
        asm volatile("" : "+x"(v));
    } else {
        asm volatile("" : "+r"(v));
    }
}

// A stored double handed back without an x87 flag. On 32-bit x86 the result
// travels on the x87 stack, where loading a signalling NaN or a subnormal as
// a double sets a flag; those two are loaded as the 80-bit real of the same
// value (the NaN quieted), everything else as the double itself.
#if defined(__i386__) && __SIZEOF_LONG_DOUBLE__ >= 10
using Stored = long double;
inline long double stored(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    const uint32_t e = static_cast<uint32_t>(b >> 52) & 0x7ffu;
    const uint64_t f = b & 0xfffffffffffffull;
    if ((e - 1u) < 0x7feu || f == 0 || (e == 0x7ffu && (f >> 51) != 0)) return x;
    uint64_t m = f << 11;
    uint16_t top = static_cast<uint16_t>((b >> 48) & 0x8000u);
    if (e == 0x7ffu) {
        m |= 0xc000000000000000ull;
        top |= 0x7fffu;
    } else {
        int shift = 0;
        while (!(m >> 63)) {
            m <<= 1;
            ++shift;
        }
        // f 2^-1074 = m 2^(top - 16383 - 63), m = f 2^(11 + shift).
        top |= static_cast<uint16_t>(15361 - shift);
    }
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &m, 8);
    std::memcpy(raw + 8, &top, 2);
    long double r;
    std::memcpy(&r, raw, sizeof r);
    return r;
}
#else
using Stored = double;
inline double stored(double x) { return x; }
#endif

struct Slot {
    uint8_t* record;
    void* logdata;
    void* lindata;
};
// Hidden, as the library's tables are: reached directly, not through the GOT.
#if defined(_WIN32)
#define REF_HIDDEN
#else
#define REF_HIDDEN __attribute__((visibility("hidden")))
#endif
extern REF_HIDDEN Slot g_slots[4];

// The slot's record, or null outside 0..3 or for an empty slot.
inline uint8_t* record(int32_t slot) {
    const uint16_t i = static_cast<uint16_t>(slot);
    return i < 4 ? g_slots[i].record : nullptr;
}

extern REF_HIDDEN int16_t g_dw_current;
extern REF_HIDDEN d5813_mix_table g_mix;

}  // namespace ref
