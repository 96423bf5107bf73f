// The C string functions the capture library uses, for its Windows build,
// which links no C run-time library (memcpy and the like come from the
// library's own src/memory/freestanding.cpp). Built with -ffreestanding so
// that the loops stay loops.
#if defined(_WIN32)
#include <cstddef>

extern "C" {

std::size_t strlen(const char* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    std::size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    return x < y ? -1 : (x > y ? 1 : 0);
}

char* strcpy(char* dst, const char* src) {
    std::size_t i = 0;
    while ((dst[i] = src[i]) != 0) ++i;
    return dst;
}

void* memchr(const void* s, int c, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(s);
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
    }
    return nullptr;
}

}  // extern "C"
#endif
