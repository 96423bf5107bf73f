// Range and pulse positions in the host's capability table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "support/guarded_memory.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

// A capability table as the host lays it out, ending at an inaccessible
// page so that a read past the 255th entry of pulse_list faults.
class Capability : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        block_ = std::make_unique<GuardedBlock>(sizeof(d5813_capa_table), Guard::after);
        // Unused entries and the host's bytes hold a pattern no test looks up.
        std::memset(block_->data(), 0xee, sizeof(d5813_capa_table));
        capa().range_count = 0;
        capa().pulse_count = 0;
        ASSERT_EQ(d_SetCapaAddr5813(block_->data()), block_->data());
    }

    d5813_capa_table& capa() { return *static_cast<d5813_capa_table*>(block_->data()); }

    void set_ranges(std::initializer_list<int32_t> list) {
        int i = 0;
        for (int32_t v : list) capa().range_list[i++] = v;
        capa().range_count = static_cast<uint8_t>(i);
    }
    void set_pulses(std::initializer_list<uint32_t> list) {
        int i = 0;
        for (uint32_t v : list) capa().pulse_list[i++] = v;
        capa().pulse_count = static_cast<uint8_t>(i);
    }

    std::unique_ptr<GuardedBlock> block_;
};

TEST_F(Capability, RangePositionIsTheFirstEqualEntry) {
    set_ranges({100000, 250000, 500000, 250000, 1000000, -5, 0, 250000});
    struct Row {
        int32_t key;
        int16_t index;
    };
    const Row rows[] = {
        {100000, 0}, {250000, 1},  {500000, 2}, {1000000, 4}, {-5, 5},
        {0, 6},      {250001, -1}, {25000, -1}, {-1, -1},     {INT32_MIN, -1},
    };
    for (const Row& row : rows) EXPECT_EQ(d_dis_no(row.key), row.index) << row.key;
}

TEST_F(Capability, PulsePositionComparesTenths) {
    struct Row {
        uint32_t entry;
        int32_t key;
        int16_t index;  // with the entry alone at position 0
    };
    const Row rows[] = {
        {100, 10, 0},
        {105, 10, 0},
        {109, 10, 0},
        {99, 10, -1},
        {110, 10, -1},
        {0, 0, 0},
        {9, 0, 0},
        {10, 0, -1},
        {0xffffffffu, 429496729, 0},
        {0xfffffffau, 429496729, 0},
        {0xfffffff9u, 429496729, -1},
        // Signed division would make these -1, -10 and INT32_MIN / 10.
        {0xfffffff6u, -1, -1},
        {0xffffff9cu, -10, -1},
        {0xfffffff6u, 429496728, 0},
        {0x80000000u, -214748364, -1},
        {0x80000000u, 214748364, 0},
    };
    for (const Row& row : rows) {
        set_pulses({row.entry});
        EXPECT_EQ(d_pul_no(row.key), row.index) << "entry " << row.entry << " key " << row.key;
    }
}

TEST_F(Capability, PulsePositionIsTheFirstMatch) {
    set_pulses({55, 107, 100, 109, 1000, 100, 0xffffffffu});
    EXPECT_EQ(d_pul_no(5), 0);
    EXPECT_EQ(d_pul_no(10), 1);
    EXPECT_EQ(d_pul_no(100), 4);
    EXPECT_EQ(d_pul_no(429496729), 6);
    EXPECT_EQ(d_pul_no(11), -1);
    for (int32_t key : {-1, -10, INT32_MIN, -429496729}) EXPECT_EQ(d_pul_no(key), -1) << key;
    set_pulses({30, 120, 120, 129});
    EXPECT_EQ(d_pul_no(12), 1);
}

// The two lookups read their own lists.
TEST_F(Capability, ListsAreSeparate) {
    set_ranges({1000});
    set_pulses({500});
    EXPECT_EQ(d_dis_no(1000), 0);
    EXPECT_EQ(d_pul_no(1000), -1);
    EXPECT_EQ(d_dis_no(50), -1);
    EXPECT_EQ(d_pul_no(50), 0);
    EXPECT_EQ(d_dis_no(500), -1);
}

TEST_F(Capability, CountsAreUnsignedBytes) {
    // 200 entries: a signed count byte would read as -56 and find nothing.
    for (int i = 0; i < 255; ++i) {
        capa().range_list[i] = 1000 + i;
        capa().pulse_list[i] = static_cast<uint32_t>(10 * (1000 + i));
    }
    capa().range_count = 200;
    capa().pulse_count = 200;
    struct Row {
        int32_t key;
        int16_t index;
    };
    const Row rows[] = {{1000, 0}, {1127, 127}, {1128, 128}, {1199, 199}, {1200, -1}, {1254, -1}};
    for (const Row& row : rows) {
        EXPECT_EQ(d_dis_no(row.key), row.index) << row.key;
        EXPECT_EQ(d_pul_no(row.key), row.index) << row.key;
    }
    // The full 255 entries, the last one ending at the guard page.
    capa().range_count = 255;
    capa().pulse_count = 255;
    EXPECT_EQ(d_dis_no(1254), 254);
    EXPECT_EQ(d_pul_no(1254), 254);
    EXPECT_EQ(d_dis_no(999), -1);
    EXPECT_EQ(d_pul_no(999), -1);
}

TEST_F(Capability, CountZeroFindsNothing) {
    capa().range_list[0] = 7;
    capa().pulse_list[0] = 70;
    capa().range_count = 0;
    capa().pulse_count = 0;
    EXPECT_EQ(d_dis_no(7), -1);
    EXPECT_EQ(d_pul_no(7), -1);
    // Entries past the count are not looked at either.
    set_ranges({1, 2});
    capa().range_list[2] = 3;
    EXPECT_EQ(d_dis_no(3), -1);
}

TEST_F(Capability, WithoutATableBothGiveMinusOne) {
    set_ranges({0, 1});
    set_pulses({0, 10});
    ASSERT_EQ(d_dis_no(1), 1);
    EXPECT_EQ(d_SetCapaAddr5813(nullptr), nullptr);
    for (int32_t key : {0, 1, -1}) {
        EXPECT_EQ(d_dis_no(key), -1) << key;
        EXPECT_EQ(d_pul_no(key), -1) << key;
    }
    // Registering again brings it back.
    d_SetCapaAddr5813(block_->data());
    EXPECT_EQ(d_pul_no(1), 1);
}

// The library keeps the address, not a copy: later host writes are seen, and
// a second table replaces the first. The host's table may be unaligned.
TEST_F(Capability, TheLatestRegisteredTableIsReadInPlace) {
    set_ranges({5});
    EXPECT_EQ(d_dis_no(5), 0);
    capa().range_list[0] = 6;
    EXPECT_EQ(d_dis_no(5), -1);
    EXPECT_EQ(d_dis_no(6), 0);

    std::vector<unsigned char> buffer(sizeof(d5813_capa_table) + 1, 0);
    unsigned char* other = buffer.data() + 1;
    const uint8_t count = 3;
    const int32_t ranges[3] = {8, 9, 6};
    const uint32_t pulses[3] = {0, 0, 66};
    std::memcpy(other + offsetof(d5813_capa_table, range_count), &count, 1);
    std::memcpy(other + offsetof(d5813_capa_table, range_list), ranges, sizeof ranges);
    std::memcpy(other + offsetof(d5813_capa_table, pulse_count), &count, 1);
    std::memcpy(other + offsetof(d5813_capa_table, pulse_list), pulses, sizeof pulses);
    EXPECT_EQ(d_SetCapaAddr5813(other), other);
    EXPECT_EQ(d_dis_no(6), 2);
    EXPECT_EQ(d_dis_no(9), 1);
    EXPECT_EQ(d_pul_no(6), 2);
    EXPECT_EQ(d_pul_no(0), 0);
    d_SetCapaAddr5813(nullptr);  // before the buffer goes
}

}  // namespace
}  // namespace d5813_test
