// Field access inside host memory at fixed byte offsets.
//
// Records, event entries and the capability table belong to the host and may
// sit at any address, so every access goes through memcpy: no alignment or
// aliasing assumption, and the compiler still emits a single load or store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data5813.h"

// The library's own tables: hidden on ELF, so that code reaches them
// directly, not through the global offset table (the DLL never does).
#if defined(__GNUC__) && !defined(_WIN32)
#define D5813_INTERNAL __attribute__((visibility("hidden")))
#else
#define D5813_INTERNAL
#endif

namespace d5813 {

// Always inlined, unoptimised builds too: on the 32-bit target a double
// returned from a call travels on the x87 stack, which quiets signalling NaNs
// and raises flags the host may be watching.
template <typename T>
[[gnu::always_inline]] inline T load(const std::byte* base, std::size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

template <typename T>
[[gnu::always_inline]] inline void store(std::byte* base, std::size_t offset, T value) {
    std::memcpy(base + offset, &value, sizeof value);
}

// Element i of a caller's array: hosts pass arrays inside packed structures
// too, so these are no more aligned than the records.
template <typename T>
[[gnu::always_inline]] inline void put(T* array, std::size_t i, T value) {
    std::memcpy(reinterpret_cast<std::byte*>(array) + i * sizeof(T), &value, sizeof value);
}

template <typename T>
[[gnu::always_inline]] inline T get(const T* array, std::size_t i) {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::byte*>(array) + i * sizeof(T), sizeof value);
    return value;
}

// The low 16 bits of a 32-bit argument place, as the signed value the caller
// meant (modular conversion, defined since C++20).
inline int16_t low16(int32_t place) { return static_cast<int16_t>(place); }

}  // namespace d5813
