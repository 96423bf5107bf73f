// The 204 search work areas of 1032 bytes each, back to back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

constexpr std::size_t kAreaBytes = 1032;
constexpr int kAreas = 204;

// No record is needed: every slot is emptied first.
class SearchWork : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        for (int s = 0; s < 4; ++s) d_SetAddr5813(s, nullptr, nullptr, nullptr);
    }

    static unsigned char* area(int32_t n) { return static_cast<unsigned char*>(d_autowork(n)); }

    // Area k: byte i is (k * 31 + i) mod 256.
    static void fill_all() {
        for (int k = 0; k < kAreas; ++k) {
            for (std::size_t i = 0; i < kAreaBytes; ++i) {
                area(k)[i] = static_cast<unsigned char>(k * 31 + i);
            }
        }
    }

    static std::vector<unsigned char> table() {
        std::vector<unsigned char> all;
        for (int k = 0; k < kAreas; ++k) all.insert(all.end(), area(k), area(k) + kAreaBytes);
        return all;
    }
};

TEST_F(SearchWork, AreasLieBackToBack) {
    unsigned char* const first = area(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4, 0u) << "32-bit words";
    for (int k = 0; k < kAreas; ++k) EXPECT_EQ(area(k), first + kAreaBytes * k) << k;
    // Every byte up to the end of the table is the library's to hand out.
    std::memset(first, 0x6D, kAreaBytes * kAreas);
    EXPECT_EQ(area(203) + kAreaBytes, first + kAreaBytes * kAreas);
}

TEST_F(SearchWork, OnlyTheLowSixteenBitsOfTheAreaNumberCount) {
    EXPECT_EQ(area(65541), area(5));
    EXPECT_EQ(area(static_cast<int32_t>(0xFFFF0005u)), area(5));
    EXPECT_EQ(area(65536 + 203), area(203));
}

TEST_F(SearchWork, NumbersOutsideTheTableGiveNull) {
    for (int32_t n : {204, -1, 65535, 32767, -32768, 65536 + 204, 0x8000}) {
        EXPECT_EQ(d_autowork(n), nullptr) << n;
    }
}

TEST_F(SearchWork, CopyWritesTheDestinationAreaOnly) {
    fill_all();
    std::vector<unsigned char> want = table();
    std::memcpy(want.data() + 5 * kAreaBytes, want.data() + 9 * kAreaBytes, kAreaBytes);
    EXPECT_EQ(d_SearworkCopy5813(5, 9), 5);
    // Area 5 now holds area 9; area 9 and the neighbours 4 and 6 are as they were.
    EXPECT_EQ(table(), want);

    // The ends of the table, and numbers by their low 16 bits.
    std::memcpy(want.data(), want.data() + 203 * kAreaBytes, kAreaBytes);
    EXPECT_EQ(d_SearworkCopy5813(65536, 65536 + 203), 0);
    EXPECT_EQ(table(), want);
    std::memcpy(want.data() + 203 * kAreaBytes, want.data() + 1 * kAreaBytes, kAreaBytes);
    EXPECT_EQ(d_SearworkCopy5813(203, 1), 203);
    EXPECT_EQ(table(), want);
}

TEST_F(SearchWork, CopyOntoItselfChangesNothing) {
    fill_all();
    const std::vector<unsigned char> before = table();
    EXPECT_EQ(d_SearworkCopy5813(4, 4), 4);
    EXPECT_EQ(table(), before);
}

TEST_F(SearchWork, OutOfRangeCopyChangesNothingAndReturnsTheDestination) {
    struct Case {
        int32_t dst;
        int32_t src;
        int32_t result;  // dst's low 16 bits, sign-extended
    };
    const Case cases[] = {
        {204, 9, 204},
        {5, 204, 5},
        {65535, 9, -1},
        {5, -1, 5},
        {-32768, 3, -32768},
        {0x8000, 3, -32768},
        {32767, 32767, 32767},
        {-1, -1, -1},
        {static_cast<int32_t>(0x7FFF00CCu), 0, 204},
    };
    fill_all();
    const std::vector<unsigned char> before = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dst << " <- " << c.src);
        EXPECT_EQ(d_SearworkCopy5813(c.dst, c.src), c.result);
        EXPECT_EQ(table(), before);
    }
}

}  // namespace
}  // namespace d5813_test
