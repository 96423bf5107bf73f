// The seven linked fields: a write through a record whose linked_cond is
// exactly 1 goes into the records of slots 0..3, in that order.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "params/accessor_tables.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

constexpr std::size_t kLinkedCond = 26714;

class LinkedFields : public LibraryTest {
protected:
    int32_t field(int slot, std::size_t offset) {
        int32_t v;
        std::memcpy(&v, bytes(slot) + offset, 4);
        return v;
    }

    void link(int slot, int16_t cond) { std::memcpy(bytes(slot) + kLinkedCond, &cond, 2); }

    // Slot s's field holds 1000 * (s + 1): four different values.
    void distinct_values(std::size_t offset) {
        for (int s = 0; s < 4; ++s) {
            const int32_t v = 1000 * (s + 1);
            std::memcpy(bytes(s) + offset, &v, 4);
        }
    }
};

TEST_F(LinkedFields, LinkedRecordWritesAllFourSlots) {
    for (const Field32& f : kLinkedFields32) {
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(::testing::Message() << f.name << " through slot " << slot);
            for (int s = 0; s < 4; ++s) link(s, s == slot ? 1 : 0);
            distinct_values(f.offset);
            Snapshot before = snapshot();
            EXPECT_EQ(f.fn(slot, 500 + slot, 1), slot);
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(field(s, f.offset), 500 + slot) << "slot " << s;
                // Nothing but the field itself.
                const int32_t v = 500 + slot;
                std::memcpy(before[s].data() + f.offset, &v, 4);
            }
            EXPECT_EQ(changed(before), 0u);
        }
    }
}

TEST_F(LinkedFields, BroadcastReturnsTheWholeSlotArgument) {
    link(2, 1);
    EXPECT_EQ(d2_mn_smpres(65538, 500, 1), 65538);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(rec(s).mn_smpres, 500) << s;
}

TEST_F(LinkedFields, AnyOtherLinkedCondWritesTheAddressedRecordAlone) {
    // 257 and 256 share a byte with 1.
    const int16_t conds[] = {0, 2, -1, 256, 257, 0x7FFF, -32768};
    for (const Field32& f : kLinkedFields32) {
        for (int16_t cond : conds) {
            SCOPED_TRACE(::testing::Message() << f.name << ", linked_cond " << cond);
            // Every other record is linked; they are not asked.
            for (int s = 0; s < 4; ++s) link(s, s == 1 ? cond : 1);
            distinct_values(f.offset);
            const Snapshot before = snapshot();
            EXPECT_EQ(f.fn(1, -77, 1), 1);
            EXPECT_EQ(field(1, f.offset), -77);
            EXPECT_EQ(changed(before), 1u << 1);
        }
    }
}

TEST_F(LinkedFields, OnlyTheAddressedRecordDecides) {
    link(0, 1);
    link(1, 0);
    for (const Field32& f : kLinkedFields32) {
        SCOPED_TRACE(f.name);
        distinct_values(f.offset);
        Snapshot before = snapshot();
        f.fn(1, 11, 1);
        EXPECT_EQ(changed(before), 1u << 1);
        // Slot 0 is linked: the write reaches slot 1 too, unlinked as it is.
        before = snapshot();
        f.fn(0, 22, 1);
        EXPECT_EQ(changed(before), 0xFu);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(field(s, f.offset), 22) << s;
    }
}

// Records that overlap by two bytes make the order of the four stores
// visible: each later store covers half of the one before it.
TEST_F(LinkedFields, BroadcastStoresInSlotOrder) {
    static_assert(std::endian::native == std::endian::little);
    GuardedBlock block(kRecordSize + 6, Guard::after);
    auto* base = static_cast<unsigned char*>(block.data());
    for (int s = 0; s < 4; ++s) d_SetAddr5813(s, base + 2 * s, nullptr, nullptr);
    const int16_t one = 1;
    std::memcpy(base + kLinkedCond, &one, 2);  // slot 0's linked_cond

    for (const Field32& f : kLinkedFields32) {
        SCOPED_TRACE(f.name);
        std::memset(base + f.offset, 0, 10);
        EXPECT_EQ(f.fn(0, 0x44332211, 1), 0);
        const unsigned char want[10] = {0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x11, 0x22, 0x33, 0x44};
        EXPECT_EQ(std::memcmp(base + f.offset, want, 10), 0);
    }
}

TEST_F(LinkedFields, EmptySlotsAreSkippedAndTheOthersWritten) {
    struct Case {
        unsigned empty;  // bit s: slot s emptied
    };
    // Slot 2 addresses; the first, a middle, the last and all other slots.
    const Case cases[] = {{1u << 0}, {1u << 1}, {1u << 3}, {0xBu}};
    for (const Field32& f : kLinkedFields32) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << f.name << ", empty slots mask " << c.empty);
            for (int s = 0; s < 4; ++s) {
                d_SetAddr5813(s, c.empty & (1u << s) ? nullptr : bytes(s), nullptr, nullptr);
            }
            link(2, 1);
            distinct_values(f.offset);
            const Snapshot before = snapshot();
            EXPECT_EQ(f.fn(2, 808, 1), 2);
            EXPECT_EQ(changed(before), 0xFu & ~c.empty);
            for (int s = 0; s < 4; ++s) {
                if (!(c.empty & (1u << s))) {
                    EXPECT_EQ(field(s, f.offset), 808) << s;
                }
            }
        }
    }
}

TEST_F(LinkedFields, OtherFieldsNeverBroadcast) {
    std::vector<Field16> plain16(std::begin(kFields16), std::end(kFields16));
    plain16.push_back({"d2_aut_eventsel", d2_aut_eventsel, 26862, "aut_eventsel", false});
    for (int s = 0; s < 4; ++s) link(s, 1);
    for (const Field32& f : kUnlinkedFields32) {
        SCOPED_TRACE(f.name);
        const Snapshot before = snapshot();
        EXPECT_EQ(f.fn(1, 1550, 1), 1);
        EXPECT_EQ(changed(before), 1u << 1);
    }
    for (const Field16& f : plain16) {
        SCOPED_TRACE(f.name);
        const Snapshot before = snapshot();
        EXPECT_EQ(f.fn(1, 1550, 1), 1);
        EXPECT_EQ(changed(before), 1u << 1);
    }
    unsigned char buffer[64];
    std::memset(buffer, 0x3C, sizeof buffer);
    const Snapshot before = snapshot();
    d2_autodata(1, buffer, 1);
    EXPECT_EQ(changed(before), 1u << 1);
}

TEST_F(LinkedFields, ReadsReturnEachRecordsOwnValue) {
    link(0, 1);
    for (const Field32& f : kLinkedFields32) {
        SCOPED_TRACE(f.name);
        f.fn(0, 700, 1);
        // Slot 3 is unlinked: its own write stays in its record.
        f.fn(3, 900, 1);
        EXPECT_EQ(field(0, f.offset), 700);
        EXPECT_EQ(field(1, f.offset), 700);
        EXPECT_EQ(field(2, f.offset), 700);
        EXPECT_EQ(field(3, f.offset), 900);

        // Reads look at the addressed record only, linked or not, and write
        // nothing.
        distinct_values(f.offset);
        const Snapshot before = snapshot();
        for (int s = 0; s < 4; ++s) EXPECT_EQ(f.fn(s, 5, 0), 1000 * (s + 1)) << s;
        EXPECT_EQ(changed(before), 0u);
    }
}

}  // namespace
}  // namespace d5813_test
