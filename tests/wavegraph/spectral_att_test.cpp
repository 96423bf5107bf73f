// Spectral attenuation of the four slots in dB/km: the marker for slots
// without a span, the signed cases, and the independent vectors bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

constexpr uint64_t kMarkerBits = 0x41dfffffffc00000ull;  // 2147483647.0
constexpr uint64_t kPlusZero = 0;
constexpr uint64_t kMinusZero = 0x8000000000000000ull;

class SpectralAtt : public LibraryTest {
protected:
    void set(int slot, int32_t ior, int32_t span, int32_t loss) {
        rec(slot).ior = ior;
        rec(slot).sa_span = span;
        rec(slot).sa_loss = loss;
    }

    // The four elements; a fifth real behind them must stay untouched.
    std::array<uint64_t, 4> att() {
        double out[5] = {-7.0, -7.0, -7.0, -7.0, 1234.5};
        dg_saGetSpectralAtt(out);
        EXPECT_EQ(out[4], 1234.5) << "only four reals";
        std::array<uint64_t, 4> b{};
        for (int i = 0; i < 4; ++i) b[i] = bits_of(out[i]);
        return b;
    }
};

TEST_F(SpectralAtt, MarkerIsTheLargestInt32AsAReal) {
    EXPECT_EQ(bits_of(D5813_SA_MARKER), kMarkerBits);
}

TEST_F(SpectralAtt, IndexOneOverOneAndAHalfKilometres) {
    // 100000 steps at index 1 are 150000 cm; 0.3 dB over 1.5 km.
    for (int s = 0; s < 4; ++s) set(s, 1000000, 100000, 300);
    for (uint64_t b : att()) EXPECT_EQ(b, bits_of(0.2));

    for (int s = 0; s < 4; ++s) set(s, 1000000, -100000, 300);
    for (uint64_t b : att()) EXPECT_EQ(b, bits_of(-0.2));

    for (int s = 0; s < 4; ++s) set(s, 1000000, 100000, 0);
    for (uint64_t b : att()) EXPECT_EQ(b, kPlusZero);
}

TEST_F(SpectralAtt, NoSpanGivesTheMarkerWhateverTheLossAndIor) {
    const int32_t losses[] = {0, 300, -300, INT32_MAX, INT32_MIN};
    const int32_t iors[] = {1000000, 1467000, 0, -1};
    for (int32_t span : {0, D5813_NO_SPAN}) {
        for (int32_t loss : losses) {
            for (int32_t ior : iors) {
                for (int s = 0; s < 4; ++s) set(s, ior, span, loss);
                for (uint64_t b : att()) {
                    EXPECT_EQ(b, kMarkerBits)
                        << "span " << span << " loss " << loss << " ior " << ior;
                }
            }
        }
    }
    // Neighbours of the two no-span values are real spans.
    for (int s = 0; s < 4; ++s) set(s, 1000000, 100000, 300);
    rec(0).sa_span = 1;
    rec(1).sa_span = -1;
    rec(2).sa_span = D5813_NO_SPAN - 1;
    rec(3).sa_span = INT32_MIN;
    for (uint64_t b : att()) EXPECT_NE(b, kMarkerBits);
}

// ior 0 makes the distance infinite; the element is a zero with the sign of
// loss / span.
TEST_F(SpectralAtt, IorZeroGivesASignedZero) {
    set(0, 0, 100000, 300);
    set(1, 0, -100000, 300);
    set(2, 0, 100000, -300);
    set(3, 0, -100000, -300);
    const std::array<uint64_t, 4> want = {kPlusZero, kMinusZero, kMinusZero, kPlusZero};
    EXPECT_EQ(att(), want);
}

// Each slot uses its own record and its own ior; a marker in one element
// changes none of the others.
TEST_F(SpectralAtt, SlotsAreIndependent) {
    set(0, 1000000, 100000, 300);
    set(1, 1000000, 0, 300);
    set(2, 1467000, 100000, 300);
    set(3, 1000000, -100000, 300);
    const std::array<uint64_t, 4> want = {bits_of(0.2), kMarkerBits, 0x3fd2c710cb295e9dull,
                                          bits_of(-0.2)};
    EXPECT_EQ(att(), want);

    rec(1).sa_span = 100000;
    rec(3).sa_span = D5813_NO_SPAN;
    const std::array<uint64_t, 4> want2 = {bits_of(0.2), bits_of(0.2), 0x3fd2c710cb295e9dull,
                                           kMarkerBits};
    EXPECT_EQ(att(), want2);
}

TEST_F(SpectralAtt, EmptySlotGivesTheMarkerAndTheOthersAreComputed) {
    for (int s = 0; s < 4; ++s) set(s, 1000000, 100000, 300);
    d_SetAddr5813(2, nullptr, nullptr, nullptr);
    const std::array<uint64_t, 4> want = {bits_of(0.2), bits_of(0.2), kMarkerBits, bits_of(0.2)};
    EXPECT_EQ(att(), want);

    for (int s = 0; s < 4; ++s) d_SetAddr5813(s, nullptr, nullptr, nullptr);
    const std::array<uint64_t, 4> none = {kMarkerBits, kMarkerBits, kMarkerBits, kMarkerBits};
    EXPECT_EQ(att(), none);
}

TEST_F(SpectralAtt, RecordsAreOnlyRead) {
    for (int s = 0; s < 4; ++s) {
        std::memset(bytes(s), 0x5a + s, kRecordSize);
        set(s, 1467000 + s, s == 1 ? 0 : 100000 * (s + 1), 300 + s);
    }
    std::vector<std::vector<unsigned char>> before;
    for (int s = 0; s < 4; ++s) before.emplace_back(bytes(s), bytes(s) + kRecordSize);
    att();
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(std::memcmp(before[s].data(), bytes(s), kRecordSize), 0) << "slot " << s;
    }
}

// Every row in every slot, with the other slots holding other rows, so that
// a read of the wrong record or a distance from the wrong slot shows.
TEST_F(SpectralAtt, VectorsMatchBitForBitInEverySlot) {
    const std::size_t n = std::size(kSpectralVectors);
    ASSERT_GT(n, 150u);
    for (std::size_t base = 0; base < n; ++base) {
        for (int rot = 0; rot < 4; ++rot) {
            const SpectralVector* row[4];
            for (int s = 0; s < 4; ++s) {
                row[s] = &kSpectralVectors[(base + (s + rot) % 4) % n];
                set(s, row[s]->ior, row[s]->span, row[s]->loss);
            }
            const std::array<uint64_t, 4> got = att();
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(got[s], row[s]->bits)
                    << "slot " << s << ": ior " << row[s]->ior << " span " << row[s]->span
                    << " loss " << row[s]->loss;
            }
        }
    }
}

}  // namespace
}  // namespace d5813_test
