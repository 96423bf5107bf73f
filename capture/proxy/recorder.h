// The capture library's recorder: the first call loads the real library and
// opens the capture; every call under capture then goes through begin(),
// the forward to the real function, and finish(), all under one lock, so
// the sequence numbers are the order in which the real library ran them.
#pragma once

#include <atomic>
#include <cstdint>

namespace d5813cap {

enum State : int {
    kUninitialised = 0,
    kCapturing = 1,
    kPassThrough = 2,  // D5813_CAPTURE=off, or the capture could not be written
};

inline constexpr int kMaxArguments = 8;
inline constexpr int kMaxOrdinal = 127;

// The raw values of one call's arguments: integers in their 4-byte places,
// doubles as bits, pointers as addresses.
struct Arguments {
    int count = 0;
    uint64_t value[kMaxArguments] = {};
};

// What a result is, for finish().
enum ResultKind : uint8_t { kResultNone, kResultInt, kResultReal, kResultPointer };

extern std::atomic<int> g_state;
// The real library's function of every ordinal, or null.
extern void* g_real[kMaxOrdinal + 1];

// Loads the real library and opens the capture; called under the lock.
void initialise();

// Under capture: records what the host did since the previous call and the
// arguments' inputs, and returns the real function (null: none).
void* begin(int ordinal, const Arguments& args);
// Records the result, the library's writes and the caller arrays out, and
// hands the frame to the operating system.
void finish(ResultKind kind, uint64_t result, uint64_t started_ns, uint64_t ended_ns);

// The floating-point control state around the forward (x86: MXCSR and the
// x87 control word), read by the forwarder; finish() records it.
struct FpState {
    bool valid = false;
    uint32_t mxcsr_before = 0, mxcsr_after = 0;
    uint16_t cw_before = 0, cw_after = 0;
};
extern FpState g_fp;
inline void read_fp(uint32_t& mxcsr, uint16_t& cw) {
#if defined(__i386__) || defined(__x86_64__)
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(cw));
#else
    mxcsr = 0;
    cw = 0;
#endif
}
inline constexpr bool kFpRecorded =
#if defined(__i386__) || defined(__x86_64__)
    true;
#else
    false;
#endif

}  // namespace d5813cap
