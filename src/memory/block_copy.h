// Block copies of the DLL's own memcpy and memmove (the DLL links no C
// run-time library; see freestanding.cpp).
//
// Copies run per call over event entries (152 bytes), search work areas
// (1032 bytes) and graph_data (3608 bytes), so they move 64 bytes a step
// through SSE2 registers (the DLL's baseline) and close with one
// overlapping 16-byte piece instead of a byte loop. Every piece is loaded
// before the stores that could overwrite its source, which is what makes the
// same code a memmove.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace d5813::block {

using Byte = unsigned char;

inline __m128i load16(const Byte* s) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}
inline void store16(Byte* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

inline void move64(Byte* d, const Byte* s) {
    const __m128i a = load16(s);
    const __m128i b = load16(s + 16);
    const __m128i c = load16(s + 32);
    const __m128i e = load16(s + 48);
    store16(d, a);
    store16(d + 16, b);
    store16(d + 32, c);
    store16(d + 48, e);
}

// Fewer than 16 bytes: all of them loaded before the first store.
inline void move_small(Byte* d, const Byte* s, std::size_t n) {
    Byte held[16];
    for (std::size_t i = 0; i < n; ++i) held[i] = s[i];
    for (std::size_t i = 0; i < n; ++i) d[i] = held[i];
}

// Low addresses first: right unless the destination lies above an
// overlapping source, since each step overwrites only source bytes already
// loaded. The last 16 bytes are loaded up front for the closing piece.
inline void copy_forward(Byte* d, const Byte* s, std::size_t n) {
    if (n < 16) return move_small(d, s, n);
    const __m128i tail = load16(s + n - 16);
    std::size_t i = 0;
    for (; n - i >= 64; i += 64) move64(d + i, s + i);
    for (; n - i >= 16; i += 16) store16(d + i, load16(s + i));
    store16(d + n - 16, tail);
}

// High addresses first, for a destination above an overlapping source.
inline void copy_backward(Byte* d, const Byte* s, std::size_t n) {
    if (n < 16) return move_small(d, s, n);
    const __m128i head = load16(s);
    std::size_t i = n;
    for (; i >= 64; i -= 64) move64(d + i - 64, s + i - 64);
    for (; i >= 16; i -= 16) store16(d + i - 16, load16(s + i - 16));
    store16(d, head);
}

inline void move(void* dst, const void* src, std::size_t n) {
    auto* d = static_cast<Byte*>(dst);
    const auto* s = static_cast<const Byte*>(src);
    if (reinterpret_cast<std::uintptr_t>(d) <= reinterpret_cast<std::uintptr_t>(s)) {
        copy_forward(d, s, n);
    } else {
        copy_backward(d, s, n);
    }
}

inline void fill(void* dst, int value, std::size_t n) {
    auto* d = static_cast<Byte*>(dst);
    const __m128i v = _mm_set1_epi8(static_cast<char>(value));
    std::size_t i = 0;
    for (; n - i >= 16; i += 16) store16(d + i, v);
    for (; i < n; ++i) d[i] = static_cast<Byte>(value);
}

}  // namespace d5813::block
