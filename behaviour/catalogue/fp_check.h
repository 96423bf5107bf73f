// The host's floating-point control state around every call the runner
// makes: a library hands back MXCSR's control bits (masks, rounding, FTZ,
// DAZ) and the x87 control word as the host left them, whichever export it
// is. MXCSR's six flags are left out: in the default environment a call may
// add its own, as any C function does.
#pragma once

#include <cstdint>
#include <string>

#if defined(__i386__) || defined(__x86_64__)
#define D5813_FP_CHECK 1
#else
#define D5813_FP_CHECK 0
#endif

namespace d5813_conform {

inline constexpr uint32_t kMxcsrFlags = 0x3f;

struct FpControl {
    uint32_t mxcsr = 0;
    uint16_t x87_cw = 0;
};

inline FpControl read_fp_control() {
    FpControl s;
#if D5813_FP_CHECK
    asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
    asm volatile("fnstcw %0" : "=m"(s.x87_cw));
#endif
    return s;
}

// Whether `after` keeps the control state of `before`.
inline bool same_fp_control(const FpControl& before, const FpControl& after) {
    return (before.mxcsr & ~kMxcsrFlags) == (after.mxcsr & ~kMxcsrFlags) &&
           before.x87_cw == after.x87_cw;
}

// "MXCSR 0xff80 (the host's 0x1f80), x87 control word 0x7f (the host's
// 0x37f)": the parts that changed.
std::string fp_change_text(const FpControl& before, const FpControl& after);

// Records the first call since the last take that changed the control
// state, and puts the host's control state back (the flags as the call left
// them), so one fault does not spread to the runner or to later calls.
void note_fp(const char* export_name, const FpControl& before, const FpControl& after);
// "<export> leaves MXCSR ... " for that call, or an empty string; clears it.
std::string take_fp_fault();

// What a finding of the floating-point state begins with.
inline constexpr const char* kFpFault = "the floating-point state: ";

}  // namespace d5813_conform
