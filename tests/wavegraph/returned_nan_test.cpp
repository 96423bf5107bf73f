// What the header says about signalling NaNs: kept bit for bit in the common
// block and through pointers by optimised builds on every target, but
// quieted when a 32-bit x86 build returns one as a double, on the x87 stack.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

using ReturnedNan = LibraryTest;

constexpr uint64_t kSignalling = 0x7ff4000000005813ull;
#if defined(__i386__) || defined(_M_IX86)
// Only a return on the x87 stack quiets it.
constexpr uint64_t kQuieted = kSignalling | 0x0008000000000000ull;
#endif

TEST_F(ReturnedNan, SignallingNanIsKeptAndOnlyTheX87ReturnQuietsIt) {
    d_ini_commem();
    double max = from_bits(kSignalling), min = 1.0;
    dg_cdMaxMin(&max, &min, 1);
    double back_max = 0.0, back_min = 0.0;
    dg_cdMaxMin(&back_max, &back_min, 0);
#if (defined(__i386__) || defined(_M_IX86)) && !defined(__OPTIMIZE__)
    // Unoptimised, the library's own field helpers return their doubles on
    // the x87 stack too.
    EXPECT_EQ(bits_of(back_max) | (kQuieted ^ kSignalling), kQuieted);
#else
    EXPECT_EQ(bits_of(back_max), kSignalling);
#endif

    dg_cdWdmZeroBun(from_bits(kSignalling), 1);
    const uint64_t returned = bits_of(dg_cdWdmZeroBun(0.0, 0));
#if defined(__i386__) || defined(_M_IX86)
    EXPECT_EQ(returned, kQuieted);
#else
    EXPECT_EQ(returned, kSignalling);
#endif
}

}  // namespace
}  // namespace d5813_test
