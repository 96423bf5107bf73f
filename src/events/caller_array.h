// The caller's output arrays of the event extracts.
//
// Element i of an array of Size-byte elements lies i * Size bytes from its
// start. An element whose offset cannot be formed (it would wrap size_t or
// exceed ptrdiff_t, which on the 32-bit DLL happens from i = 2^31 / Size)
// belongs to no array a host can hold, so it is skipped rather than written
// somewhere the wrapped offset happens to point. Every element write of the
// extracts goes through here: one element at a time through write(), or a
// run's elements through write_existing() after existing_end() has cut the
// run to the elements that can exist, so that the guard is one compare per
// run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d5813 {

// The last index of an element that can exist in an array of size-byte
// elements. The capture library decides with it which elements it may read.
constexpr uint64_t caller_array_last_index(std::size_t size) {
    return static_cast<uint64_t>(PTRDIFF_MAX) / size;
}

template <std::size_t Size>
class CallerArray {
public:
    explicit CallerArray(void* base) : base_(static_cast<std::byte*>(base)) {}

    explicit operator bool() const { return base_ != nullptr; }

    // Whether element i can exist in any array of this element size.
    static constexpr bool addressable(int64_t i) {
        return i >= 0 && static_cast<uint64_t>(i) <= kLastIndex;
    }

    // The end of the elements [begin, end) that can exist: end, or the first
    // element that cannot (begin when none can). The addressable elements
    // are 0..kLastIndex, so those of a run are a prefix of it.
    static constexpr uint32_t existing_end(uint32_t begin, uint32_t end) {
        const uint64_t cut = std::min<uint64_t>(end, kLastIndex + 1);
        return static_cast<uint32_t>(std::max<uint64_t>(cut, begin));
    }

    // Writes Size bytes into element i; null arrays and elements that cannot
    // exist are skipped. memmove: a host may hand in an array that overlaps
    // its own records or the mixed event table.
    void write(int64_t i, const void* bytes) const {
        if (base_ && addressable(i)) write_existing(static_cast<uint32_t>(i), bytes);
    }

    // The same for an element below existing_end() of its run.
    void write_existing(uint32_t i, const void* bytes) const {
        if (base_) std::memmove(base_ + static_cast<std::size_t>(i) * Size, bytes, Size);
    }

private:
    static constexpr uint64_t kLastIndex = caller_array_last_index(Size);
    std::byte* base_;
};

// The elements an extract's run reaches: indices i in [0, count) whose own
// index start + i lies in [first, last] (the capture library decides its
// reads with the same function).
// For first >= 0 and last < 2^15 they lie below 2^31 + 2^15, so they and the
// own indices are 32-bit quantities on every target.
struct Run {
    uint32_t begin;
    uint32_t end;
    // start + i, the index the element stands for: exact in 32-bit modular
    // arithmetic, as the true value lies in [first, last].
    int32_t own(int32_t start, uint32_t i) const {
        return static_cast<int32_t>(static_cast<uint32_t>(start) + i);
    }
};
inline Run clip(int32_t start, int32_t count, int64_t first, int64_t last) {
    const int64_t begin = std::max<int64_t>(0, first - start);
    const int64_t end = std::min<int64_t>(count, last - start + 1);
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(std::max(begin, end))};
}

// A typed element, stored bytewise: host arrays may be as unaligned as the
// records.
template <typename T>
void put_element(const CallerArray<sizeof(T)>& array, int64_t i, T value) {
    array.write(i, &value);
}

template <typename T>
void put_existing(const CallerArray<sizeof(T)>& array, uint32_t i, T value) {
    array.write_existing(i, &value);
}

}  // namespace d5813
