// Caller arrays indexed from 2^29 up: an element whose byte offset cannot be
// formed on this word size (beyond PTRDIFF_MAX, which on 32-bit builds is
// 2 GiB) is skipped, not written where a wrapped offset happens to point; an
// element whose offset can be formed is written where it belongs. The arrays
// are reserved address space in which only the head and the pages of the
// elements a correct library writes are accessible.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr std::size_t kEntry = D5813_EVENT_ENTRY_SIZE;
constexpr int32_t kWavelen = 1550;
constexpr unsigned char kFill = 0xa5;
// Elements 0..255 of every array: where a wrapped offset lands first.
constexpr std::size_t kHeadElements = 256;

enum class Array { addresses, copies, numbers, wavelens };

std::size_t element_size(Array a) {
    switch (a) {
        case Array::addresses: return sizeof(void*);
        case Array::copies: return kEntry;
        case Array::numbers: return 2;
        case Array::wavelens: return 4;
    }
    return 0;
}

const char* name(Array a) {
    switch (a) {
        case Array::addresses: return "entries (addresses)";
        case Array::copies: return "entries (copies)";
        case Array::numbers: return "numbers";
        case Array::wavelens: return "wavelens";
    }
    return "";
}

struct Call {
    int32_t mode, start, count;
    std::vector<Array> arrays;
};

// The calls a host can make with a start far below zero, so that the first
// element produced lies 2^29, 2^30 or nearly 2^31 elements in.
std::vector<Call> calls() {
    const std::vector<Array> all = {Array::addresses, Array::copies, Array::numbers,
                                    Array::wavelens};
    // 2^29 int16 elements in, the offset (1 GiB) exists on every word size and
    // is written; not every 32-bit target can reserve that much, so numbers
    // sit that row out.
    const std::vector<Array> wide = {Array::addresses, Array::copies, Array::wavelens};
    std::vector<Call> rows;
    for (int32_t mode : {0, 2, -1}) {
        rows.push_back({mode, -(1 << 29), (1 << 29) + 166, wide});
        rows.push_back({mode, -(1 << 30), (1 << 30) + 166, all});
        rows.push_back({mode, -(kMax - 165), kMax, all});
    }
    rows.push_back({1, -(1 << 29), (1 << 29) + 3, wide});
    rows.push_back({1, -(1 << 30), (1 << 30) + 3, all});
    rows.push_back({1, -(kMax - 2), kMax, all});
    return rows;
}

class CallerOffsets : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        d_ini_commem();
        d2_dw_current(0, 1);
        rec(0).mcond_wavelen = kWavelen;
        for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
            unsigned char* e = entry(n);
            const auto number = static_cast<int16_t>(n);
            std::memcpy(e, &number, 2);
            for (std::size_t k = 2; k < kEntry; ++k) e[k] = static_cast<unsigned char>(n + k);
            // Mix entry n - 1 lists slot 0's event n as mixed event 1000 + n.
            mix().entry[n - 1] = {0, number, static_cast<int16_t>(1000 + n)};
        }
        mix().mix_count = D5813_MAX_EVENTS;
    }

    unsigned char* entry(int64_t n) {
        return bytes(0) + 1024 + kEntry * static_cast<std::size_t>(n);
    }

    // The bytes a correct library writes into element i, or nothing.
    std::vector<unsigned char> element(const Call& c, Array a, int64_t i) {
        int64_t n;  // the event entry the element comes from
        int16_t number;
        if (c.mode == 1) {
            const int64_t j = int64_t{c.start} + i;
            if (j < 0 || j >= D5813_MAX_EVENTS) return {};
            n = j + 1;
            number = static_cast<int16_t>(1000 + n);
        } else {
            n = int64_t{c.start} + 1 + i;
            if (n < 1 || n > D5813_MAX_EVENTS) return {};
            number = static_cast<int16_t>(c.mode == 0 ? n : 1000 + n);
        }
        std::vector<unsigned char> out(element_size(a));
        switch (a) {
            case Array::addresses: {
                void* address = entry(n);
                std::memcpy(out.data(), &address, sizeof address);
                break;
            }
            case Array::copies: std::memcpy(out.data(), entry(n), kEntry); break;
            case Array::numbers: std::memcpy(out.data(), &number, 2); break;
            case Array::wavelens: std::memcpy(out.data(), &kWavelen, 4); break;
        }
        return out;
    }

    void check(const Call& c, Array a) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " start " << c.start << " count "
                                          << c.count << ", " << name(a));
        const std::size_t size = element_size(a);
        const auto last_index = static_cast<uint64_t>(PTRDIFF_MAX) / size;
        // The elements produced, and those of them whose offset exists here.
        struct Written {
            std::size_t offset;
            std::vector<unsigned char> bytes;
        };
        std::vector<Written> written;
        const int64_t first = -int64_t{c.start};  // the first element any mode produces
        for (int64_t i = first; i < first + D5813_MAX_EVENTS && i < c.count; ++i) {
            std::vector<unsigned char> want = element(c, a, i);
            if (want.empty() || static_cast<uint64_t>(i) > last_index) continue;
            written.push_back({static_cast<std::size_t>(i) * size, want});
        }
        std::size_t span = kHeadElements * size;
        if (!written.empty()) span = written.back().offset + size;
        ReservedRange array(span + page_size());
        ASSERT_NE(array.data(), nullptr) << "cannot reserve " << span << " bytes";
        array.open(0, kHeadElements * size);
        std::memset(array.data(), kFill, kHeadElements * size);
        for (const Written& w : written) {
            array.open(w.offset, size);
            std::memset(array.data() + w.offset, kFill, size);
        }

        void* base = array.data();
        const int32_t r =
            a == Array::addresses ? dg_GetEventTable(c.mode, c.start, c.count,
                                                     static_cast<void**>(base), nullptr, nullptr)
            : a == Array::copies
                ? dg_GetEventTable2(c.mode, c.start, c.count, base, nullptr, nullptr)
            : a == Array::numbers ? dg_GetEventTable(c.mode, c.start, c.count, nullptr,
                                                     static_cast<int16_t*>(base), nullptr)
                                  : dg_GetEventTable(c.mode, c.start, c.count, nullptr, nullptr,
                                                     static_cast<int32_t*>(base));
        EXPECT_EQ(r, 0);

        std::size_t head_changed = 0;
        for (std::size_t k = 0; k < kHeadElements * size; ++k) {
            head_changed += array.data()[k] != kFill;
        }
        EXPECT_EQ(head_changed, 0u) << "bytes of the first elements changed";
        for (const Written& w : written) {
            EXPECT_EQ(std::memcmp(array.data() + w.offset, w.bytes.data(), size), 0)
                << "element at byte " << w.offset;
        }
    }
};

TEST_F(CallerOffsets, ElementsBeyondTheOffsetRangeAreSkipped) {
    for (const Call& c : calls()) {
        for (Array a : c.arrays) check(c, a);
    }
}

}  // namespace
}  // namespace d5813_test
