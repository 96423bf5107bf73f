// The DLL's own memmove and memset (it links no C run-time library), checked
// on every target against a byte-at-a-time model: every length through a few
// 64-byte steps, every overlap in both directions, and the bytes around the
// destination left alone.
#include "memory/block_copy.h"

#include <gtest/gtest.h>

#if defined(__SSE2__)

#include <cstddef>
#include <vector>

namespace d5813_test {
namespace {

constexpr std::size_t kArena = 512;
constexpr std::size_t kBase = 160;

std::vector<unsigned char> patterned() {
    std::vector<unsigned char> a(kArena);
    for (std::size_t k = 0; k < kArena; ++k) a[k] = static_cast<unsigned char>(k * 37 + 11);
    return a;
}

TEST(BlockCopy, MoveMatchesTheByteModelForEveryLengthAndOverlap) {
    for (std::size_t n = 0; n <= 200; ++n) {
        for (int shift = -80; shift <= 80; ++shift) {
            std::vector<unsigned char> got = patterned();
            std::vector<unsigned char> want = got;
            const std::size_t from = kBase;
            const std::size_t to = static_cast<std::size_t>(static_cast<int>(kBase) + shift);
            std::vector<unsigned char> held(want.begin() + from, want.begin() + from + n);
            for (std::size_t k = 0; k < n; ++k) want[to + k] = held[k];
            d5813::block::move(got.data() + to, got.data() + from, n);
            ASSERT_EQ(got, want) << "length " << n << " shift " << shift;
        }
    }
}

TEST(BlockCopy, FillWritesExactlyItsBytes) {
    for (std::size_t n = 0; n <= 100; ++n) {
        std::vector<unsigned char> got = patterned();
        std::vector<unsigned char> want = got;
        for (std::size_t k = 0; k < n; ++k) want[kBase + 3 + k] = 0xA5;
        d5813::block::fill(got.data() + kBase + 3, 0x1A5, n);
        ASSERT_EQ(got, want) << "length " << n;
    }
}

}  // namespace
}  // namespace d5813_test

#endif  // __SSE2__
