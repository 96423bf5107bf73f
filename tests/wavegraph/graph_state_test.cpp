// The wavelength graph state: selections, the shared cursor, data range,
// delays and curve, and the wavelength axis conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "support/library_fixture.h"
#include "support/vectors.h"

namespace d5813_test {
namespace {

// Exercises the calls that share one value between setting and getting: a flag whose low 16 bits
// are 1 stores the argument, and other flags return or copy out what is stored. Tests write
// through one call and read back through the same call, its twin or a related one, so they check
// both the value and which calls share a field. The state lives in the library, and some first
// checks expect it still unwritten and reading zero. Conversions are checked against the
// independent vectors, and values that == cannot tell apart are compared by their bits.
int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

// The wavelength of an axis position as the independent vectors give it.
std::optional<uint64_t> vector_wavelength(int32_t position) {
    // Rows of kind 1 run from position to wavelength. Kind 0 rows run the other way and carry a
    // position already cut to an integer, so their wavelength need not be the exact one of that
    // position.
    for (const WavelengthVector& v : kWavelengthVectors) {
        if (v.kind == 1 && v.position == position) return v.wavelength;
    }
    // An empty result lets the caller stop with an assertion instead of comparing against an
    // invented wavelength.
    return std::nullopt;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();

// A NaN with a payload and a negative zero: copies must keep every bit.
const double kPayloadNaN = from_bits(0x7ff80000deadbeefull);
// Equal to 0.0 under ==, so a lost sign shows only when the bits are compared.
constexpr double kNegZero = -0.0;

// Flags whose low 16 bits are exactly 1 write; all others read.
constexpr int32_t kWriteFlags[] = {1, 0x10001, -65535};
// 0x10000 and 0x7fff0000 are nonzero with a low half of 0, while 3, -1 and 32767 have bit 0 set
// without being 1. A test for nonzero, or of the lowest bit alone, would therefore write where it
// must read.
constexpr int32_t kReadFlags[] = {0, 2, -1, 0x10000, 3, 32767, -32768, 0x7fff0000};

using GraphState = LibraryTest;

using SelectFn = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16);
// Pairs a call with its name so that one test body can run over the selection calls and a failure
// still says which one broke.
struct Selector {
    const char* name;
    SelectFn fn;
};
const Selector kSelectors[] = {
    {"dg_cdSelectGraph", dg_cdSelectGraph},
    {"dg_saSelectGraph", dg_saSelectGraph},
    {"dg_cdSelectAprox", dg_cdSelectAprox},
    {"dg_cdSelectWavelenNo", dg_cdSelectWavelenNo},
};

TEST_F(GraphState, SelectionsStoreOnFlagOneAndReadOtherwise) {
    for (const Selector& s : kSelectors) {
        SCOPED_TRACE(s.name);
        // Needs a selection nobody has written yet, so this read must come before the first store.
        EXPECT_EQ(s.fn(0, 0), 0);
        EXPECT_EQ(s.fn(5, 1), 5);
        for (int32_t flag : kReadFlags) {
            // The 9 must be ignored: neither returned now nor found by the read after the loop.
            EXPECT_EQ(s.fn(9, flag), 5) << "flag " << flag;
        }
        EXPECT_EQ(s.fn(0, 0), 5);
        for (int32_t flag : kWriteFlags) {
            // The remainder gives each flag its own value, 101 for 1, 103 for 0x10001 and 99 for
            // -65535, so a store that was skipped leaves the previous number behind and fails.
            EXPECT_EQ(s.fn(100 + flag % 7, flag), 100 + flag % 7) << "flag " << flag;
            EXPECT_EQ(s.fn(0, 0), 100 + flag % 7) << "flag " << flag;
        }
    }
}

TEST_F(GraphState, SelectionsKeepTheLow16BitsOfTheArgument) {
    // The stored value is the low half read as a signed 16-bit number: 70000 - 65536 = 4464, 32768
    // becomes -32768, and INT32_MAX has the low half 0xffff, which is -1.
    const struct {
        int32_t arg;
        int16_t stored;
    } rows[] = {
        {0x12345, 0x2345}, {70000, 4464},    {32768, -32768},   {65535, -1},
        {-1, -1},          {-65536, 0},      {0x18000, -32768}, {INT32_MIN, 0},
        {INT32_MAX, -1},   {-32768, -32768}, {32767, 32767},
    };
    for (const Selector& s : kSelectors) {
        for (const auto& row : rows) {
            // The storing call itself must already return the shortened value, not the argument it
            // was given.
            EXPECT_EQ(s.fn(row.arg, 1), row.stored) << s.name << " " << row.arg;
            EXPECT_EQ(s.fn(0, 0), row.stored) << s.name << " " << row.arg;
        }
    }
}

TEST_F(GraphState, SelectionsAreSeparateFieldsReportedByTheGraphDataCalls) {
    // All four are written before any is read, so two calls sharing a field would show the later
    // value in both.
    dg_cdSelectGraph(11, 1);
    dg_saSelectGraph(-22, 1);
    dg_cdSelectAprox(33, 1);
    dg_cdSelectWavelenNo(-44, 1);
    EXPECT_EQ(dg_cdSelectGraph(0, 0), 11);
    EXPECT_EQ(dg_saSelectGraph(0, 0), -22);
    EXPECT_EQ(dg_cdSelectAprox(0, 0), 33);
    EXPECT_EQ(dg_cdSelectWavelenNo(0, 0), -44);

    double* data = nullptr;
    // The graph data calls return the selection of their own family as well as handing out the
    // data: 11 for dg_cd, -22 for dg_sa.
    EXPECT_EQ(dg_cdGraphData(&data), 11);
    EXPECT_EQ(dg_saGraphData(&data), -22);
    // The copy call fills a whole graph, so the buffer must hold D5813_GRAPH_POINTS reals even
    // though only the return value is checked here.
    std::vector<double> copy(D5813_GRAPH_POINTS);
    EXPECT_EQ(dg_cdGetGraphData(copy.data()), 11);
}

TEST_F(GraphState, CursorWavelengthWritesOnlyOnFlagOne) {
    EXPECT_EQ(bits_of(dg_cdCursolPositionW(1234.0, 0)), bits_of(0.0));
    EXPECT_EQ(dg_cdCursolPositionW(1550.0, 1), 1550.0);
    for (int32_t flag : kReadFlags) {
        EXPECT_EQ(dg_cdCursolPositionW(1310.0, flag), 1550.0) << "flag " << flag;
        // The position follows from the stored wavelength, not from the 7 passed in: (1550 - 1300)
        // * 1.25 = 312.5, cut to 312.
        EXPECT_EQ(dg_cdCursolPositionP(7, flag), 312) << "flag " << flag;
    }
    for (int32_t flag : kWriteFlags) {
        // Gives 1601, 1602 and 1600 for the three flags, each different from the value stored
        // before it.
        const double w = 1600.0 + flag % 5;
        EXPECT_EQ(dg_cdCursolPositionW(w, flag), w) << "flag " << flag;
        EXPECT_EQ(dg_cdCursolPositionW(0.0, 0), w) << "flag " << flag;
    }
    // Stored whole, whatever the value.
    dg_cdCursolPositionW(kPayloadNaN, 1);
    // A NaN is unequal even to itself, so only the bits can be compared. This one is quiet, so
    // returning it as a double does not alter it.
    EXPECT_EQ(bits_of(dg_cdCursolPositionW(0.0, 0)), bits_of(kPayloadNaN));
    dg_cdCursolPositionW(kNegZero, 1);
    EXPECT_EQ(bits_of(dg_cdCursolPositionW(1.0, 2)), bits_of(kNegZero));
}

TEST_F(GraphState, CursorByPositionWritesTheAxisWavelengthAndReturnsThePositionGiven) {
    // Unwritten cursor: 0.0 nm lies at (0 - 1300) * 1.25.
    EXPECT_EQ(dg_cdCursolPositionP(0, 0), -1625);

    // The argument is shortened to 16 bits before it is used: 0x10007 acts as 7 and -65536 + 3 as
    // 3, and both the return value and the stored wavelength must follow the shortened position.
    const struct {
        int32_t arg;
        int16_t position;
    } rows[] = {{7, 7}, {0x10007, 7}, {-1, -1}, {450, 450}, {-65536 + 3, 3}, {0, 0}};
    for (const auto& row : rows) {
        const std::optional<uint64_t> w = vector_wavelength(row.position);
        // Must stop the test here, because the optional is dereferenced below.
        ASSERT_TRUE(w) << row.position;
        EXPECT_EQ(dg_cdCursolPositionP(row.arg, 1), row.position) << row.arg;
        EXPECT_EQ(bits_of(dg_cdCursolPositionW(0.0, 0)), *w) << row.arg;
    }

    // Other flags leave the wavelength alone and return where it lies.
    dg_cdCursolPositionW(1625.0, 1);
    for (int32_t flag : kReadFlags) {
        // (1625 - 1300) * 1.25 = 406.25, cut to 406; the 100 passed in plays no part.
        EXPECT_EQ(dg_cdCursolPositionP(100, flag), 406) << "flag " << flag;
        EXPECT_EQ(dg_cdCursolPositionW(0.0, 0), 1625.0) << "flag " << flag;
    }
    // Here the flag's low half is 1, so the call writes and returns the 100 it was given instead
    // of 406.
    EXPECT_EQ(dg_cdCursolPositionP(100, 0x10001), 100);
}

// The dg_sa names are the same functions: one cursor and one data range.
TEST_F(GraphState, SpectralAttenuationTwinsShareTheCursorAndDataRange) {
    // Each step writes under one prefix and reads under the other, in both directions, so separate
    // copies of the cursor could not pass.
    EXPECT_EQ(dg_saCursolPositionW(1625.0, 1), 1625.0);
    EXPECT_EQ(dg_cdCursolPositionW(0.0, 0), 1625.0);
    EXPECT_EQ(dg_cdCursolPositionP(0, 0), 406);
    EXPECT_EQ(dg_saCursolPositionP(0, 0), 406);

    EXPECT_EQ(dg_saCursolPositionP(312, 1), 312);
    EXPECT_EQ(dg_cdCursolPositionW(0.0, 0), dg_PositionToWavelen(312));
    EXPECT_EQ(dg_saCursolPositionW(0.0, 0), dg_PositionToWavelen(312));

    EXPECT_EQ(dg_cdCursolPositionP(12, 1), 12);
    EXPECT_EQ(dg_saCursolPositionW(0.0, 2), dg_PositionToWavelen(12));
    EXPECT_EQ(dg_saCursolPositionW(1999.0, 0), dg_PositionToWavelen(12));

    double max = 64.0, min = 6.0;
    dg_saMaxMin(&max, &min, 1);
    // The same variables serve as input and output, so they are cleared first; otherwise values
    // left over from the write would pass for a read.
    max = min = 0.0;
    dg_cdMaxMin(&max, &min, 0);
    EXPECT_EQ(max, 64.0);
    EXPECT_EQ(min, 6.0);
    max = -1.0;
    min = -2.0;
    dg_cdMaxMin(&max, &min, 1);
    max = min = 0.0;
    dg_saMaxMin(&max, &min, 2);
    EXPECT_EQ(max, -1.0);
    EXPECT_EQ(min, -2.0);
}

// p * 0.8 + 1300 lies just below the exact value for many p, so the cut back
// to a position drops one: 180 of the 360 positions that are not multiples
// of 5, and none of the multiples.
TEST_F(GraphState, CursorWrittenByPositionReadsBackOneLowerAt180Positions) {
    std::vector<int> lower;
    for (int p = 0; p <= 450; ++p) {
        ASSERT_EQ(dg_cdCursolPositionP(p, 1), p);
        // The write returns its argument, so the loss appears only in a separate read. Position 1
        // is stored as about 1300.8, which converts back to just under 1 and is cut to 0.
        const int back = dg_cdCursolPositionP(0, 0);
        EXPECT_EQ(dg_saCursolPositionP(0, 0), back);
        // For multiples of 5 the wavelength is a whole number of nm, 1304 for position 5, so the
        // way back is exact.
        if (p % 5 == 0) {
            EXPECT_EQ(back, p) << "position " << p;
        } else {
            EXPECT_TRUE(back == p || back == p - 1) << "position " << p << " reads " << back;
        }
        if (back == p - 1) lower.push_back(p);
    }
    // The exact count pins the rounding of both conversions; a different order of operations or
    // rounding to nearest can change it.
    EXPECT_EQ(lower.size(), 180u);
    for (int p : {1, 2, 6, 7}) {
        EXPECT_NE(std::find(lower.begin(), lower.end(), p), lower.end()) << p;
    }
}

TEST_F(GraphState, DataRangeIsCopiedWholeAndNeverReordered) {
    // The maximum is deliberately below the minimum: a library that sorted the pair would return
    // 25 and 3.
    double max = 3.0, min = 25.0;
    dg_cdMaxMin(&max, &min, 1);
    double got_max = 0.0, got_min = 0.0;
    dg_saMaxMin(&got_max, &got_min, 0);
    EXPECT_EQ(got_max, 3.0);
    EXPECT_EQ(got_min, 25.0);

    // Every other flag copies the stored range out over the caller's reals.
    for (int32_t flag : kReadFlags) {
        double m1 = 111.0, m2 = 222.0;
        dg_cdMaxMin(&m1, &m2, flag);
        EXPECT_EQ(m1, 3.0) << "flag " << flag;
        EXPECT_EQ(m2, 25.0) << "flag " << flag;
    }

    for (int32_t flag : kWriteFlags) {
        max = kPayloadNaN;
        min = kNegZero;
        dg_saMaxMin(&max, &min, flag);
        got_max = got_min = 1.0;
        dg_cdMaxMin(&got_max, &got_min, 0);
        EXPECT_EQ(bits_of(got_max), bits_of(kPayloadNaN)) << "flag " << flag;
        EXPECT_EQ(bits_of(got_min), bits_of(kNegZero)) << "flag " << flag;
        // A second pair follows in the same pass so that the next flag finds different contents
        // and its own write is proved.
        max = -kInf;
        min = kMax;
        dg_cdMaxMin(&max, &min, flag);
        dg_saMaxMin(&got_max, &got_min, 2);
        EXPECT_EQ(got_max, -kInf) << "flag " << flag;
        EXPECT_EQ(got_min, kMax) << "flag " << flag;
    }
}

TEST_F(GraphState, DelaysCopyInOnFlagOneAndOutOtherwise) {
    double in[4] = {1.25, -2.5, kPayloadNaN, kNegZero};
    dg_cdGetDelay(in, 1);
    // Clearing the source after the store shows that the library copied the four reals and did not
    // keep the pointer.
    in[0] = in[1] = in[2] = in[3] = 0.0;

    for (int32_t flag : kReadFlags) {
        // The fifth element is a guard: a copy longer than four reals would overwrite the 77.0.
        double out[5] = {9.0, 9.0, 9.0, 9.0, 77.0};
        dg_cdGetDelay(out, flag);
        EXPECT_EQ(bits_of(out[0]), bits_of(1.25)) << "flag " << flag;
        EXPECT_EQ(bits_of(out[1]), bits_of(-2.5)) << "flag " << flag;
        EXPECT_EQ(bits_of(out[2]), bits_of(kPayloadNaN)) << "flag " << flag;
        EXPECT_EQ(bits_of(out[3]), bits_of(kNegZero)) << "flag " << flag;
        EXPECT_EQ(out[4], 77.0) << "only four reals";
    }

    for (int32_t flag : kWriteFlags) {
        // The first real differs for each flag, 5, 6 and 4, so a skipped store is noticed even
        // though the other three repeat.
        double next[4] = {4.0 + flag % 3, 3.0, 2.0, 1.0};
        dg_cdGetDelay(next, flag);
        double out[4] = {};
        dg_cdGetDelay(out, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], next[i]) << "flag " << flag << " [" << i << "]";
    }
}

TEST_F(GraphState, WdmValuesAreKeptSeparatelyAndWrittenOnFlagOne) {
    using KeepFn = double(D5813_CALL*)(double, d5813_arg16);
    // Each row names the call under test and the other one, which must stay at 0.0 while the first
    // is written.
    const struct {
        const char* name;
        KeepFn fn;
        KeepFn other;
    } rows[] = {{"dg_cdWdmZeroBun", dg_cdWdmZeroBun, dg_cdWdmSouBun},
                {"dg_cdWdmSouBun", dg_cdWdmSouBun, dg_cdWdmZeroBun}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both values are reset because the previous row leaves a NaN in the call that is now the
        // other one.
        dg_cdWdmZeroBun(0.0, 1);
        dg_cdWdmSouBun(0.0, 1);
        EXPECT_EQ(row.fn(12.5, 1), 12.5);
        EXPECT_EQ(row.other(0.0, 0), 0.0);
        for (int32_t flag : kReadFlags) EXPECT_EQ(row.fn(99.0, flag), 12.5) << "flag " << flag;
        for (int32_t flag : kWriteFlags) {
            EXPECT_EQ(row.fn(-1.0 * flag, flag), -1.0 * flag) << "flag " << flag;
        }
        row.fn(kPayloadNaN, 1);
        EXPECT_EQ(bits_of(row.fn(0.0, 0)), bits_of(kPayloadNaN));
    }
}

TEST_F(GraphState, GraphDataIsOneAreaForBothGraphsAndIsCopiedOutWhole) {
    double* cd = nullptr;
    double* sa = nullptr;
    dg_cdGraphData(&cd);
    dg_saGraphData(&sa);
    // The loops below write through this pointer, so a null must end the test.
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd, sa);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cd) % alignof(double), 0u);
    double* again = nullptr;
    dg_cdGraphData(&again);
    EXPECT_EQ(again, cd);

    // The caller writes straight into the library's own area; the copy made later must show these
    // values without any call to store them.
    for (int p = 0; p < D5813_GRAPH_POINTS; ++p) cd[p] = p * 1.5 - 100.0;
    cd[17] = kPayloadNaN;
    cd[200] = kNegZero;

    // One element more than a graph, filled with 4242.0, catches a copy that runs past the last
    // position.
    std::vector<double> out(D5813_GRAPH_POINTS + 1, 4242.0);
    dg_cdGetGraphData(out.data());
    for (int p = 0; p < D5813_GRAPH_POINTS; ++p) {
        EXPECT_EQ(bits_of(out[p]), bits_of(cd[p])) << "position " << p;
    }
    EXPECT_EQ(out[D5813_GRAPH_POINTS], 4242.0) << "only 451 reals";
    EXPECT_EQ(bits_of(out[17]), bits_of(kPayloadNaN));
    EXPECT_EQ(bits_of(out[200]), bits_of(kNegZero));
    EXPECT_EQ(out[450], 450 * 1.5 - 100.0);
}

TEST_F(GraphState, MatrixAreaHasAStableAddressAndAll3632BytesAreTheHosts) {
    auto* matrix = static_cast<unsigned char*>(dg_saMatrixData());
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(dg_saMatrixData(), matrix);
    // The pattern repeats only after 256 bytes, since 7 and 256 share no factor, so neighbouring
    // bytes always differ.
    for (int i = 0; i < D5813_SA_MATRIX_SIZE; ++i)
        matrix[i] = static_cast<unsigned char>(i * 7 + 1);
    EXPECT_EQ(dg_saMatrixData(), matrix);
    for (int i = 0; i < D5813_SA_MATRIX_SIZE; ++i) {
        ASSERT_EQ(matrix[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i;
    }
}

// The host fills both areas to their last byte; nothing else of the common
// block may lie inside them, and they may not overlap.
TEST_F(GraphState, FullAreasOverlapNoOtherState) {
    // Order matters: the other state is set first, then both areas are filled, and only then is
    // everything read back, so any overlap has already done its damage.
    dg_cdSelectGraph(3, 1);
    dg_saSelectGraph(4, 1);
    dg_cdSelectAprox(5, 1);
    dg_cdSelectWavelenNo(6, 1);
    dg_cdCursolPositionW(1555.5, 1);
    double max = 40.0, min = 10.0;
    dg_cdMaxMin(&max, &min, 1);
    double delays[4] = {0.5, 1.5, 2.5, 3.5};
    dg_cdGetDelay(delays, 1);
    dg_cdWdmZeroBun(7.25, 1);
    dg_cdWdmSouBun(8.75, 1);
    mix().mix_count = 1234;
    // The last entry is used because it marks the far end of the mix table.
    mix().entry[D5813_MIX_CAPACITY - 1] = {3, 166, -7};

    auto* matrix = static_cast<unsigned char*>(dg_saMatrixData());
    std::memset(matrix, 0xa5, D5813_SA_MATRIX_SIZE);
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    for (int p = 0; p < D5813_GRAPH_POINTS; ++p) graph[p] = -1.0 - p;

    // The matrix is checked only after the graph has been filled, so a graph reaching into it
    // would show here.
    for (int i = 0; i < D5813_SA_MATRIX_SIZE; ++i) ASSERT_EQ(matrix[i], 0xa5) << "byte " << i;
    for (int p = 0; p < D5813_GRAPH_POINTS; ++p) ASSERT_EQ(graph[p], -1.0 - p) << "position " << p;

    EXPECT_EQ(dg_cdSelectGraph(0, 0), 3);
    EXPECT_EQ(dg_saSelectGraph(0, 0), 4);
    EXPECT_EQ(dg_cdSelectAprox(0, 0), 5);
    EXPECT_EQ(dg_cdSelectWavelenNo(0, 0), 6);
    EXPECT_EQ(dg_cdCursolPositionW(0.0, 0), 1555.5);
    dg_cdMaxMin(&max, &min, 0);
    EXPECT_EQ(max, 40.0);
    EXPECT_EQ(min, 10.0);
    double out[4] = {};
    dg_cdGetDelay(out, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], delays[i]) << i;
    EXPECT_EQ(dg_cdWdmZeroBun(0.0, 0), 7.25);
    EXPECT_EQ(dg_cdWdmSouBun(0.0, 0), 8.75);
    EXPECT_EQ(mix().mix_count, 1234);
    EXPECT_EQ(mix().entry[D5813_MIX_CAPACITY - 1].trace_no, 3);
    EXPECT_EQ(mix().entry[D5813_MIX_CAPACITY - 1].event_no, 166);
    EXPECT_EQ(mix().entry[D5813_MIX_CAPACITY - 1].mix_no, -7);
}

// Beyond the int32 range the position is the nearest end (NaN: 0); the cursor
// read by position returns that position's low 16 bits. Wavelengths are
// chosen so that (w - 1300) * 1.25 is exact.
TEST_F(GraphState, WavelengthToPositionClampsOutsideTheInt32Range) {
    const struct {
        double wavelength;
        int32_t position;
    } rows[] = {
        {kInf, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0},
        {-kNaN, 0},
        {kPayloadNaN, 0},
        {1e300, INT32_MAX},
        {-1e300, INT32_MIN},
        {kMax, INT32_MAX},
        {-kMax, INT32_MIN},
        {1717988216.0, 2147483645},    // y = 2147483645
        {1717988218.0, INT32_MAX},     // y = 2147483647.5, cut
        {1717988220.0, INT32_MAX},     // y = 2147483650, clamped
        {-1717985618.0, -2147483647},  // y = -2147483647.5, cut
        {-1717985619.0, INT32_MIN},    // y = -2147483648.75, cut
        {-1717985620.0, INT32_MIN},    // y = -2147483650, clamped
        {33300.0, 40000},
        {-39660.0, -51200},
        {std::numeric_limits<double>::denorm_min(), -1625},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(dg_WavelenToPosition(row.wavelength), row.position) << row.wavelength;
        // The cursor keeps the wavelength whole and clamping happens on the read. A position of
        // 40000 then reads as -25536, INT32_MAX as -1 and INT32_MIN as 0.
        dg_cdCursolPositionW(row.wavelength, 1);
        EXPECT_EQ(dg_cdCursolPositionP(0, 0), low16(row.position)) << row.wavelength;
        EXPECT_EQ(dg_saCursolPositionP(0, 2), low16(row.position)) << row.wavelength;
    }
}

TEST_F(GraphState, AxisVectorsMatchBitForBit) {
    // An empty or shortened table would let the loop pass without checking much.
    ASSERT_GT(std::size(kWavelengthVectors), 1000u);
    int to_position = 0, to_wavelength = 0;
    for (const WavelengthVector& v : kWavelengthVectors) {
        const double w = from_bits(v.wavelength);
        if (v.kind == 0) {
            ++to_position;
            EXPECT_EQ(dg_WavelenToPosition(w), v.position) << w;
            EXPECT_EQ(dg_cdCursolPositionW(w, 1), w);
            EXPECT_EQ(dg_cdCursolPositionP(0, 0), low16(v.position)) << w;
        } else {
            ++to_wavelength;
            // The cursor call below returns a 16-bit position, so a row outside that range could
            // not match; adding 0x10000 or subtracting 0x20000 leaves the low half unchanged.
            ASSERT_EQ(low16(v.position), v.position);
            EXPECT_EQ(bits_of(dg_PositionToWavelen(v.position)), v.wavelength) << v.position;
            // Only the low 16 bits of the argument place count.
            EXPECT_EQ(bits_of(dg_PositionToWavelen(v.position + 0x10000)), v.wavelength)
                << v.position;
            EXPECT_EQ(bits_of(dg_PositionToWavelen(v.position - 0x20000)), v.wavelength)
                << v.position;
            // Writing by position must store the same bits that the direct conversion returns.
            EXPECT_EQ(dg_saCursolPositionP(v.position, 1), v.position);
            EXPECT_EQ(bits_of(dg_cdCursolPositionW(0.0, 0)), v.wavelength) << v.position;
        }
    }
    // The size check cannot tell the kinds apart, so these counts make sure both directions were
    // really covered.
    EXPECT_GT(to_position, 500);
    EXPECT_GT(to_wavelength, 400);
}

}  // namespace
}  // namespace d5813_test
