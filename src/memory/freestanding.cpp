// The few C library functions a compiler may emit calls to (block copies and
// clears of records and arrays), for the Windows DLL, which links no C
// run-time library. Built with -ffreestanding so that these loops are not
// turned back into calls of themselves.
#include <cstddef>

#include "memory/block_copy.h"

extern "C" {

void* memcpy(void* dst, const void* src, std::size_t n) {
    d5813::block::copy_forward(static_cast<unsigned char*>(dst),
                               static_cast<const unsigned char*>(src), n);
    return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
    d5813::block::move(dst, src, n);
    return dst;
}

void* memset(void* dst, int value, std::size_t n) {
    d5813::block::fill(dst, value, n);
    return dst;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
