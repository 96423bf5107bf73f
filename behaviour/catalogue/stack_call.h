// Calls through a thunk that measures the stack around the call, where the
// callee pops its own arguments (stdcall on 32-bit Windows): an export
// that pops other than the bytes of its decorated name would corrupt a
// host built without frame pointers, and the thunk puts the stack back
// itself, so the runner goes on after such a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "catalogue/api.h"
#include "catalogue/fp_check.h"

#if defined(_WIN32) && !defined(_WIN64) && defined(__i386__)
#define D5813_STACK_CHECK 1
#else
#define D5813_STACK_CHECK 0
#endif

#if D5813_STACK_CHECK
// fn called with `bytes` bytes of arguments copied from args; *popped gets
// the bytes the callee removed from the stack. Results as returned in
// EDX:EAX or in ST(0).
extern "C" uint64_t d5813_stack_call_i(const void* fn, const void* args, uint32_t bytes,
                                       int32_t* popped);
extern "C" double d5813_stack_call_d(const void* fn, const void* args, uint32_t bytes,
                                     int32_t* popped);
#endif

namespace d5813_conform {

// Whether calls are measured on this platform.
constexpr bool stack_measured() { return D5813_STACK_CHECK != 0; }

// Records a call's pop; the first wrong one is kept until taken.
void note_pop(const char* export_name, int32_t popped, int32_t declared);
// "<export> pops X bytes, declared N" for the first wrong pop since the
// last take, or an empty string; clears it.
std::string take_stack_fault();

template <typename R, typename... A>
struct Checked {
    const char* export_name;
    int declared;
    R(D5813_CONFORM_CALL* fn)(A...);

    // Every call is also checked for the host's floating-point control
    // state (note_fp).
    R operator()(A... args) const {
        const FpControl before = read_fp_control();
        if constexpr (std::is_void_v<R>) {
            call(args...);
            note_fp(export_name, before, read_fp_control());
        } else {
            const R r = call(args...);
            note_fp(export_name, before, read_fp_control());
            return r;
        }
    }

    R call(A... args) const {
#if D5813_STACK_CHECK
        constexpr std::size_t bytes = (std::size_t{0} + ... + sizeof(A));
        unsigned char packed[bytes > 0 ? bytes : 1] = {};
        std::size_t at = 0;
        ((std::memcpy(packed + at, &args, sizeof(A)), at += sizeof(A)), ...);
        int32_t popped = 0;
        const void* target = reinterpret_cast<const void*>(fn);
        if constexpr (std::is_floating_point_v<R>) {
            const R r = d5813_stack_call_d(target, packed, bytes, &popped);
            note_pop(export_name, popped, declared);
            return r;
        } else {
            const uint64_t r = d5813_stack_call_i(target, packed, bytes, &popped);
            note_pop(export_name, popped, declared);
            if constexpr (std::is_void_v<R>) {
                (void)r;
            } else if constexpr (std::is_pointer_v<R>) {
                return reinterpret_cast<R>(static_cast<uintptr_t>(static_cast<uint32_t>(r)));
            } else {
                return static_cast<R>(static_cast<uint32_t>(r));
            }
        }
#else
        return fn(args...);
#endif
    }
};

template <typename R, typename... A>
Checked<R, A...> checked(const char* export_name, int declared, R(D5813_CONFORM_CALL* fn)(A...)) {
    return {export_name, declared, fn};
}

}  // namespace d5813_conform
