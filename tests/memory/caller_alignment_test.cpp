// Caller arrays at odd addresses, as a host passes them from packed
// structures: every export that writes or reads a caller's array must handle
// them like the aligned ones (the sanitizer build shows any misaligned access).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using CallerAlignment = LibraryTest;

// Bytes at an odd offset from an 8-byte boundary.
struct OddBuffer {
    alignas(8) unsigned char bytes[8 * 1024];
    // The extra byte makes the address odd only while offset is even: at(100) is byte 101, but
    // at(101) would be byte 102. Offsets passed here must stay even.
    unsigned char* at(std::size_t offset) { return bytes + 1 + offset; }
};

// The index counts elements of T, not bytes: read<int32_t>(p, 2) starts 8 bytes after p. Copying
// with memcpy keeps the test itself from dereferencing a misaligned pointer.
template <typename T>
T read(const unsigned char* p, std::size_t i) {
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof v);
    return v;
}

TEST_F(CallerAlignment, EventExtractsWriteOddArrays) {
    d2_dw_current(1, 1);
    rec(1).mcond_wavelen = 1550;
    for (int n = 1; n <= 3; ++n) event(1, n).event_no = static_cast<int16_t>(n);
    // An entry holds slot, event number and mixed number. Event 2 of slot 1 is mixed as 7 and
    // event 1 of slot 0 as 9, so event 1 of the current slot has no match, although its number
    // occurs in the table.
    mix().mix_count = 2;
    mix().entry[0] = {1, 2, 7};
    mix().entry[1] = {0, 1, 9};
    rec(0).mcond_wavelen = 1310;
    event(0, 1).event_no = 1;

    for (int32_t mode : {0, 1, 2}) {
        static OddBuffer buf;
        // The fill is renewed for each mode, so an element the call leaves alone reads as 0xeeee
        // and not as a result of the previous mode.
        std::memset(buf.bytes, 0xee, sizeof buf.bytes);
        auto* entries = reinterpret_cast<void**>(buf.at(0));
        auto* numbers = reinterpret_cast<int16_t*>(buf.at(100));
        auto* wavelens = reinterpret_cast<int32_t*>(buf.at(200));
        auto* copies = buf.at(1000);
        // Mode 1 walks the mix table, which has two entries; the other modes walk the three events
        // of slot 1.
        const int32_t count = mode == 1 ? 2 : 3;
        EXPECT_EQ(dg_GetEventTable(mode, 0, count, entries, numbers, wavelens), 0);
        // The first call hands out pointers to events and this one copies the events themselves,
        // 152 bytes each, so the loop below can compare the two.
        EXPECT_EQ(dg_GetEventTable2(mode, 0, count, copies, nullptr, nullptr), 0);
        for (int i = 0; i < count; ++i) {
            void* entry = read<void*>(buf.at(0), i);
            EXPECT_EQ(std::memcmp(copies + 152 * i, entry, 152), 0) << mode << " " << i;
        }
        if (mode == 0) {
            EXPECT_EQ(read<void*>(buf.at(0), 0), d_eventtbl(1));
            EXPECT_EQ(read<int16_t>(buf.at(100), 2), 3);
            EXPECT_EQ(read<int32_t>(buf.at(200), 1), 1550);
        } else if (mode == 1) {
            EXPECT_EQ(read<int16_t>(buf.at(100), 1), 9);
            EXPECT_EQ(read<int32_t>(buf.at(200), 1), 1310);
        } else {
            EXPECT_EQ(read<int16_t>(buf.at(100), 1), 7);
            EXPECT_EQ(read<int16_t>(buf.at(100), 0), int16_t(0xeeee));  // no match: untouched
        }
    }
}

TEST_F(CallerAlignment, SamplingAndScaleListsInOddArrays) {
    static OddBuffer buf;
    auto* list = reinterpret_cast<int32_t*>(buf.at(0));
    ASSERT_EQ(d2_distrange(1000000, list), 0);
    EXPECT_EQ(read<int32_t>(buf.at(0), 0), 100000);
    // Index 16 is the 17th element, so the list takes at least 68 bytes of the caller's array.
    EXPECT_EQ(read<int32_t>(buf.at(0), 16), -1);

    rec(0).mn_smpres = 600;
    auto* result = reinterpret_cast<int32_t*>(buf.at(100));
    ASSERT_EQ(d2_distbun(1000000, 10000, result), 0);
    EXPECT_EQ(read<int32_t>(buf.at(100), 0), 10000);
    EXPECT_EQ(read<int32_t>(buf.at(100), 1), 600);
    EXPECT_EQ(read<int32_t>(buf.at(100), 2), 167);
}

TEST_F(CallerAlignment, GraphFunctionsUseOddReals) {
    static OddBuffer buf;
    auto* max = reinterpret_cast<double*>(buf.at(0));
    auto* min = reinterpret_cast<double*>(buf.at(8));
    const double m = 9.7, n = 4.9;
    // The inputs are copied in bytewise, since assigning through max or min here would be a
    // misaligned store by the test.
    std::memcpy(buf.at(0), &m, 8);
    std::memcpy(buf.at(8), &n, 8);
    dg_cdMaxMin(max, min, 1);
    // With the buffer cleared, 9.7 and 4.9 can only come back from the library. They are stored
    // through the cd function and read through the sa one, which shows that both use the same
    // pair.
    std::memset(buf.at(0), 0, 16);
    dg_saMaxMin(max, min, 0);
    EXPECT_EQ(read<double>(buf.at(0), 0), 9.7);
    EXPECT_EQ(read<double>(buf.at(8), 0), 4.9);

    auto* step = reinterpret_cast<double*>(buf.at(100));
    auto* lower = reinterpret_cast<double*>(buf.at(200));
    // The scale follows from the maximum and minimum stored above, so this call must come after
    // them. For 9.7 and 4.9 the step is 2, and the lower end 4 is the multiple of 2 just below
    // 4.9.
    dg_cdCalcGraphScale(step, lower);
    EXPECT_EQ(read<double>(buf.at(100), 0), 2.0);
    EXPECT_EQ(read<double>(buf.at(200), 0), 4.0);

    auto* where = reinterpret_cast<double**>(buf.at(300));
    dg_cdGraphData(where);
    double* graph = read<double*>(buf.at(300), 0);
    dg_saGraphData(where);
    EXPECT_EQ(read<double*>(buf.at(300), 0), graph);
    // The value is set through the library's own pointer, so finding it at index 5 of the caller's
    // array shows that the curve was copied from that graph.
    graph[5] = 0.25;
    auto* curve = reinterpret_cast<double*>(buf.at(400));
    dg_cdGetGraphData(curve);
    EXPECT_EQ(read<double>(buf.at(400), 5), 0.25);

    auto* delays = reinterpret_cast<double*>(buf.at(5000));
    const double in[4] = {1.5, -2.5, 3.5, -4.5};
    std::memcpy(buf.at(5000), in, sizeof in);
    dg_cdGetDelay(delays, 1);
    // Clearing the array between the write and the read keeps the input from passing as the
    // result.
    std::memset(buf.at(5000), 0, sizeof in);
    dg_cdGetDelay(delays, 0);
    EXPECT_EQ(read<double>(buf.at(5000), 3), -4.5);
}

TEST_F(CallerAlignment, SpectralAttenuationAndAutodataInOddBuffers) {
    static OddBuffer buf;
    for (int s = 0; s < 4; ++s) {
        // At this index a count is 1.5 cm, so a span of 100000 counts is 1.5 km. A loss of 300
        // thousandths over it gives 0.3 / 1.5 = 0.2.
        rec(s).ior = 1000000;
        rec(s).sa_span = 100000;
        rec(s).sa_loss = 300;
    }
    // A zero span leaves no length to divide by, so slot 2 gets the marker, while slot 3 after it
    // must still be computed.
    rec(2).sa_span = 0;
    auto* att = reinterpret_cast<double*>(buf.at(0));
    dg_saGetSpectralAtt(att);
    EXPECT_EQ(read<double>(buf.at(0), 0), 0.2);
    EXPECT_EQ(read<double>(buf.at(0), 2), D5813_SA_MARKER);
    EXPECT_EQ(read<double>(buf.at(0), 3), 0.2);

    // The 64 bytes are all different and nonzero, so a shifted or partial copy into the record
    // would show.
    for (int i = 0; i < 64; ++i) buf.at(100)[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(d2_autodata(1, buf.at(100), 1), 0);
    EXPECT_EQ(std::memcmp(rec(1).autodata, buf.at(100), 64), 0);
}

}  // namespace
}  // namespace d5813_test
