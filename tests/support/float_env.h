// Floating-point environments a host may leave behind, set directly in MXCSR
// and the x87 control word (or through the platform's own interface), and a
// run of one call under such an environment that reports a trap as a result
// instead of ending the process.
#pragma once

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ostream>

#if defined(_WIN32)
#include <float.h>
#include <windows.h>
#else
#include <fenv.h>
#endif

namespace d5813_test {

// How an environment is set: by writing the registers, or through the C
// library's interface (glibc: fesetround/feenableexcept; Windows:
// _controlfp), which sets whatever that library sets.
enum class SetBy { kRegisters, kCLibrary };

struct FloatEnv {
    const char* name;
    uint32_t mxcsr;
    uint16_t x87_cw;
    uint16_t x87_flags = 0;  // exception flags the host has already set (masked ones)
    SetBy set_by = SetBy::kRegisters;
};

inline void PrintTo(const FloatEnv& env, std::ostream* os) { *os << env.name; }

// What a host sees of the environment: both control words and all status
// flags (x87: the six exception flags, stack fault and error summary).
struct EnvState {
    uint32_t mxcsr;
    uint16_t x87_cw;
    uint16_t x87_flags;
    bool operator==(const EnvState&) const = default;
};

inline uint32_t read_mxcsr() {
    uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}
inline void write_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }
inline uint16_t read_x87_cw() {
    uint16_t v;
    asm volatile("fnstcw %0" : "=m"(v));
    return v;
}
inline uint16_t read_x87_sw() {
    uint16_t v;
    asm volatile("fnstsw %0" : "=m"(v));
    return v;
}

inline EnvState env_state() {
    return {read_mxcsr(), read_x87_cw(), static_cast<uint16_t>(read_x87_sw() & 0xff)};
}

// The x87 control word with the given status flags (fldenv loads both; a
// flag whose exception is masked raises nothing).
inline void write_x87(uint16_t cw, uint16_t flags) {
    uint16_t image[14];  // the 28-byte environment of 32-bit protected mode
    asm volatile("fnstenv %0" : "=m"(image));
    image[0] = cw;
    image[2] = static_cast<uint16_t>((image[2] & ~0x80ffu) | flags);
    asm volatile("fldenv %0" : : "m"(image) : "memory");
}

inline void apply(const FloatEnv& env) {
    write_x87(env.x87_cw, env.x87_flags);
    write_mxcsr(env.mxcsr);
    if (env.set_by == SetBy::kRegisters) return;
        // The C library's view of the same wishes: round toward zero and the
        // three exceptions Delphi unmasks.
#if defined(_WIN32)
    _controlfp(_RC_CHOP, _MCW_RC);
    _controlfp(_EM_DENORMAL | _EM_UNDERFLOW | _EM_INEXACT, _MCW_EM);
#else
    fesetround(FE_TOWARDZERO);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
}

struct Outcome {
    bool trapped = false;
    EnvState before{};  // as the host left it, just before the call
    EnvState after{};   // just after it
};

namespace detail {

inline Outcome g_outcome;

#if defined(_WIN32)
// A floating-point trap: noted, every exception masked in the interrupted
// context and its flags cleared, and execution goes on.
inline LONG CALLBACK on_fp_trap(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    const bool fp =
        (code >= 0xC000008Du && code <= 0xC0000093u) || code == 0xC00002B4u || code == 0xC00002B5u;
    if (!fp) return EXCEPTION_CONTINUE_SEARCH;
    g_outcome.trapped = true;
    CONTEXT* c = info->ContextRecord;
#if defined(_WIN64)
    c->MxCsr = (c->MxCsr | 0x1f80u) & ~0x3fu;
    c->FltSave.ControlWord |= 0x3f;
    c->FltSave.StatusWord &= 0x7f00;
#else
    c->FloatSave.ControlWord |= 0x3f;
    c->FloatSave.StatusWord &= 0x7f00;
    uint32_t csr;
    std::memcpy(&csr, c->ExtendedRegisters + 24, sizeof csr);
    csr = (csr | 0x1f80u) & ~0x3fu;
    std::memcpy(c->ExtendedRegisters + 24, &csr, sizeof csr);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}
#else
inline sigjmp_buf g_jump;
inline void on_fp_trap(int) { siglongjmp(g_jump, 1); }
#endif

}  // namespace detail

// Catches floating-point traps for its lifetime (SIGFPE; on Windows the
// floating-point exceptions), so that a trap fails a test cleanly.
class TrapCatcher {
public:
    TrapCatcher() {
#if defined(_WIN32)
        handler_ = AddVectoredExceptionHandler(1, detail::on_fp_trap);
#else
        struct sigaction sa {};
        sa.sa_handler = detail::on_fp_trap;
        sa.sa_flags = SA_NODEFER;  // the jump leaves the handler, so no mask to restore
        sigemptyset(&sa.sa_mask);
        sigaction(SIGFPE, &sa, &old_);
#endif
    }
    ~TrapCatcher() {
#if defined(_WIN32)
        RemoveVectoredExceptionHandler(handler_);
#else
        sigaction(SIGFPE, &old_, nullptr);
#endif
    }
    TrapCatcher(const TrapCatcher&) = delete;
    TrapCatcher& operator=(const TrapCatcher&) = delete;

private:
#if defined(_WIN32)
    void* handler_;
#else
    struct sigaction old_ {};
#endif
};

// Runs call() under env, with a TrapCatcher alive, and puts the caller's own
// environment back afterwards. call() must do no real arithmetic of its
// own: it makes the library call and stores the result.
template <typename F>
Outcome run_in(const FloatEnv& env, F&& call) {
    const uint16_t own_cw = read_x87_cw();
    const uint32_t own_csr = read_mxcsr();
    detail::g_outcome = Outcome{};
#if defined(_WIN32)
    apply(env);
    detail::g_outcome.before = env_state();
    call();
    detail::g_outcome.after = env_state();
#else
    if (sigsetjmp(detail::g_jump, 0) == 0) {
        apply(env);
        detail::g_outcome.before = env_state();
        call();
        detail::g_outcome.after = env_state();
    } else {
        detail::g_outcome.trapped = true;
    }
#endif
    asm volatile("fnclex");
    write_x87(own_cw, 0);
    write_mxcsr(own_csr);
    return detail::g_outcome;
}

}  // namespace d5813_test
