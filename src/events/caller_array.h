// The caller's output arrays of the event extracts.
//
// Element i of an array of Size-byte elements lies i * Size bytes from its
// start. An element whose offset cannot be formed (it would wrap size_t or
// exceed ptrdiff_t, which on the 32-bit DLL happens from i = 2^31 / Size)
// belongs to no array a host can hold, so it is skipped rather than written
// somewhere the wrapped offset happens to point. Every element write of the
// extracts goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d5813 {

template <std::size_t Size>
class CallerArray {
public:
    explicit CallerArray(void* base) : base_(static_cast<std::byte*>(base)) {}

    explicit operator bool() const { return base_ != nullptr; }

    // Whether element i can exist in any array of this element size.
    static constexpr bool addressable(int64_t i) {
        return i >= 0 && static_cast<uint64_t>(i) <= kLastIndex;
    }

    // Writes Size bytes into element i; null arrays and elements that cannot
    // exist are skipped. memmove: a host may hand in an array that overlaps
    // its own records or the mixed event table.
    void write(int64_t i, const void* bytes) const {
        if (base_ && addressable(i)) {
            std::memmove(base_ + static_cast<std::size_t>(i) * Size, bytes, Size);
        }
    }

private:
    static constexpr uint64_t kLastIndex = static_cast<uint64_t>(PTRDIFF_MAX) / Size;
    std::byte* base_;
};

// A typed element, stored bytewise: host arrays may be as unaligned as the
// records.
template <typename T>
void put_element(const CallerArray<sizeof(T)>& array, int64_t i, T value) {
    array.write(i, &value);
}

}  // namespace d5813
