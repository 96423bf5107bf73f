// Host buffers that overlap what the library copies from: a record's
// autodata, its event entries, graph_data. Every copy behaves as memmove (the
// sanitizer build reports an overlapping memcpy), and the trace-mix numbers
// are looked up before any element is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using OverlappingBuffers = LibraryTest;

constexpr std::size_t kAutodata = 27692;
constexpr std::size_t kEntry = D5813_EVENT_ENTRY_SIZE;

void pattern(unsigned char* p, std::size_t n, unsigned seed) {
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(seed + 7 * k);
}

TEST_F(OverlappingBuffers, AutodataCopiesAsMemmove) {
    for (int shift : {-40, -1, 1, 17, 63}) {
        for (int set : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "shift " << shift << " set " << set);
            unsigned char* block = bytes(0) + kAutodata;
            pattern(block - 64, 3 * 64, static_cast<unsigned>(shift + set));
            const std::vector<unsigned char> before(block - 64, block + 2 * 64);
            unsigned char* buffer = block + shift;
            EXPECT_EQ(d2_autodata(0, buffer, set), 0);
            // Reading copies the block onto the buffer, writing the buffer
            // onto the block; either way the 64 bytes as they were.
            unsigned char* to = set ? block : buffer;
            const unsigned char* from = before.data() + 64 + (set ? shift : 0);
            EXPECT_EQ(std::memcmp(to, from, 64), 0);
        }
    }
}

TEST_F(OverlappingBuffers, EntryCopiesIntoTheRecordAsMemmove) {
    d_ini_commem();
    d2_dw_current(1, 1);
    mix().entry[0] = {1, 1, 5};
    unsigned char* first = bytes(1) + 1024 + kEntry;
    for (int32_t mode : {0, 1}) {
        for (std::size_t shift : {std::size_t{1}, std::size_t{76}, kEntry - 2}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " shift " << shift);
            pattern(first, 2 * kEntry, static_cast<unsigned>(shift));
            const int16_t number = 1;
            std::memcpy(first, &number, 2);  // entry 1 holds event_no 1
            const std::vector<unsigned char> before(first, first + kEntry);
            EXPECT_EQ(dg_GetEventTable2(mode, 0, 1, first + shift, nullptr, nullptr), 0);
            EXPECT_EQ(std::memcmp(first + shift, before.data(), kEntry), 0);
        }
    }
}

TEST_F(OverlappingBuffers, GraphDataCopiesAsMemmove) {
    d_ini_commem();
    double* data = nullptr;
    dg_cdGraphData(&data);
    ASSERT_NE(data, nullptr);
    for (int k = 0; k < D5813_GRAPH_POINTS; ++k) data[k] = 0.5 * k;
    // The three doubles before graph_data end sa_matrix, the host's too.
    auto* matrix_end = static_cast<unsigned char*>(dg_saMatrixData()) + D5813_SA_MATRIX_SIZE;
    ASSERT_EQ(static_cast<void*>(matrix_end), static_cast<void*>(data));
    double* values = data - 3;
    dg_cdGetGraphData(values);
    for (int k = 0; k < D5813_GRAPH_POINTS; ++k) {
        ASSERT_EQ(values[k], 0.5 * k) << "value " << k;
    }
}

// numbers laid over the event_no of entry 2: writing element 0 changes the
// event number element 1 is looked up by, unless every number was looked up
// first.
TEST_F(OverlappingBuffers, TraceMixNumbersAreLookedUpBeforeAnyIsWritten) {
    d_ini_commem();
    d2_dw_current(2, 1);
    event(2, 1).event_no = 1;
    event(2, 2).event_no = 2;
    mix().entry[0] = {2, 1, 50};
    mix().entry[1] = {2, 2, 60};
    mix().entry[2] = {2, 50, 99};
    mix().mix_count = 3;
    auto* numbers = reinterpret_cast<int16_t*>(bytes(2) + 1024 + 2 * kEntry);
    EXPECT_EQ(dg_GetEventTable(2, 0, 2, nullptr, numbers, nullptr), 0);
    int16_t got[2];
    std::memcpy(got, numbers, sizeof got);
    EXPECT_EQ(got[0], 50);
    EXPECT_EQ(got[1], 60);
}

}  // namespace
}  // namespace d5813_test
