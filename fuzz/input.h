// The fuzzer's input, read as a host session, and the small helpers every
// part of the fuzzer shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d5813_fuzz {

constexpr int kSlots = 4;

[[noreturn]] void fail(const char* what);

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

inline int16_t low16(int32_t place) { return static_cast<int16_t>(place); }
inline uint32_t low32(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The low 16 bits as a slot index, or -1 outside 0..3.
inline int slot_index(int32_t place) {
    const int16_t s = low16(place);
    return s >= 0 && s < kSlots ? s : -1;
}

template <typename T>
T read_at(const void* base, std::size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
    return v;
}

// Little-endian values from the input; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool more() const { return pos_ < size_; }

    void bytes(void* out, std::size_t n) {
        auto* o = static_cast<uint8_t*>(out);
        const std::size_t have = pos_ < size_ ? std::min(n, size_ - pos_) : 0;
        if (have) std::memcpy(o, data_ + pos_, have);
        std::memset(o + have, 0, n - have);
        pos_ += have;
        if (have < n) pos_ = size_;
    }

    uint8_t u8() { return get<uint8_t>(); }
    uint16_t u16() { return get<uint16_t>(); }
    int16_t i16() { return get<int16_t>(); }
    int32_t i32() { return get<int32_t>(); }
    double f64() { return get<double>(); }

private:
    // The fuzz targets run on little-endian x86 only (both word sizes).
    template <typename T>
    T get() {
        T v;
        bytes(&v, sizeof v);
        return v;
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Results go here so that no call can be dropped as unused.
void sink_int(int64_t v);
void sink_ptr(const void* p);
void sink_real(double d);

// Reads a block through an address the library handed out and writes it
// back unchanged, as a host walking the block would.
void touch(void* p, std::size_t n);

}  // namespace d5813_fuzz
