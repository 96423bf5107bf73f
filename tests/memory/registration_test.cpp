// Registration and the address functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using Registration = LibraryTest;

TEST_F(Registration, BlockAddressesAreFixedOffsetsOfTheRecord) {
    struct Row {
        void*(D5813_CALL* fn)(d5813_arg16);
        std::ptrdiff_t offset;
        const char* name;
    };
    const Row rows[] = {
        {d_comdata, 0, "comdata"},
        {d_errinfo, 1156, "errinfo"},
        {d_eventtbl, 1176, "eventtbl"},
        {d_wlninfo, 26716, "wlninfo"},
        {d_com_waveari, 26860, "com_waveari"},
        {d_att1, 26896, "att1"},
        {d_att2, 26908, "att2"},
        {d_autozoom, 27448, "autozoom"},
    };
    for (int slot = 0; slot < 4; ++slot) {
        for (const Row& row : rows) {
            EXPECT_EQ(static_cast<unsigned char*>(row.fn(slot)), bytes(slot) + row.offset)
                << row.name << " slot " << slot;
            // Only the low 16 bits of the slot count.
            EXPECT_EQ(row.fn(slot + 65536), row.fn(slot)) << row.name;
        }
    }
}

TEST_F(Registration, OutOfRangeAndEmptySlotsGiveNull) {
    d_SetAddr5813(3, nullptr, nullptr, nullptr);
    for (int32_t slot : {3, 4, -1, 65535, 32767, -32768}) {
        EXPECT_EQ(d_comdata(slot), nullptr) << slot;
        EXPECT_EQ(d_eventtbl(slot), nullptr) << slot;
        EXPECT_EQ(d_logdata(slot), nullptr) << slot;
        EXPECT_EQ(d_lindata(slot), nullptr) << slot;
    }
    // Registering outside 0..3 changes nothing and returns null.
    EXPECT_EQ(d_SetAddr5813(4, bytes(0), nullptr, nullptr), nullptr);
    EXPECT_EQ(d_comdata(4), nullptr);
}

TEST_F(Registration, ArrayAddressesGoIntoTheRecordAndComeBack) {
    static double log_array[8], lin_array[8];
    EXPECT_EQ(d_SetAddr5813(1, bytes(1), log_array, lin_array), bytes(1));
    EXPECT_EQ(d_comdata(1), bytes(1));
    EXPECT_EQ(d_logdata(1), log_array);
    EXPECT_EQ(d_lindata(1), lin_array);
    EXPECT_EQ(rec(1).logdata, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(log_array)));
    EXPECT_EQ(rec(1).lindata, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lin_array)));

    // Null array addresses are stored as they are.
    rec(2).logdata = 0xdeadbeef;
    d_SetAddr5813(2, bytes(2), nullptr, nullptr);
    EXPECT_EQ(rec(2).logdata, 0u);
    EXPECT_EQ(d_logdata(2), nullptr);
}

TEST_F(Registration, ReRegisteringReplacesTheRecordAndLeavesTheOldOne) {
    static int log1, lin1, log2, lin2;
    d_SetAddr5813(0, bytes(0), &log1, &lin1);
    d_SetAddr5813(0, bytes(2), &log2, &lin2);
    EXPECT_EQ(d_comdata(0), bytes(2));
    EXPECT_EQ(d_logdata(0), &log2);
    EXPECT_EQ(rec(0).logdata, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&log1)));
    d2_mark_ast(0, 77, 1);
    EXPECT_EQ(rec(2).mark_ast, 77);
    EXPECT_EQ(rec(0).mark_ast, 0);
}

TEST_F(Registration, OneRecordInTwoSlots) {
    d_SetAddr5813(1, bytes(0), nullptr, nullptr);
    d2_sc_hscale(0, 1234, 1);
    EXPECT_EQ(d2_sc_hscale(1, 0, 0), 1234);
}

TEST_F(Registration, SlotTwoByItsHighBits) {
    EXPECT_EQ(d_comdata(65538), bytes(2));
    EXPECT_EQ(d_SetAddr5813(65538, bytes(3), nullptr, nullptr), bytes(3));
    EXPECT_EQ(d_comdata(2), bytes(3));
}

TEST_F(Registration, RegistrationWritesNothingElse) {
    rec(0).linked_cond = 1;
    rec(0).mn_smpres = 42;
    d_SetAddr5813(0, bytes(0), nullptr, nullptr);
    EXPECT_EQ(rec(0).linked_cond, 1);
    EXPECT_EQ(rec(0).mn_smpres, 42);
}

constexpr std::size_t kLogdata = 27652;
constexpr std::size_t kLindata = 27656;

uint32_t low32(const void* address) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

TEST_F(Registration, TouchesOnlyTheEightBytesOfTheArrayAddresses) {
    static double log_array[4], lin_array[4];
    // A zero-filled record and one full of ones.
    for (unsigned char fill : {0x00, 0xFF}) {
        SCOPED_TRACE(int{fill});
        std::memset(bytes(0), fill, kRecordSize);
        EXPECT_EQ(d_SetAddr5813(0, bytes(0), log_array, lin_array), bytes(0));
        uint32_t stored_log, stored_lin;
        std::memcpy(&stored_log, bytes(0) + kLogdata, 4);
        std::memcpy(&stored_lin, bytes(0) + kLindata, 4);
        EXPECT_EQ(stored_log, low32(log_array));
        EXPECT_EQ(stored_lin, low32(lin_array));
        for (std::size_t i = 0; i < kRecordSize; ++i) {
            if (i >= kLogdata && i < kLindata + 4) continue;
            ASSERT_EQ(bytes(0)[i], fill) << "byte " << i;
        }
    }
}

TEST_F(Registration, NullRecordEmptiesTheSlotAndWritesNothing) {
    static int log_array, lin_array;
    d_SetAddr5813(1, bytes(1), &log_array, &lin_array);
    std::vector<unsigned char> before(bytes(1), bytes(1) + kRecordSize);
    EXPECT_EQ(d_SetAddr5813(1, nullptr, &lin_array, &log_array), nullptr);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes(1)));
    EXPECT_EQ(d_comdata(1), nullptr);
    // The full addresses kept beside the record go with it.
    EXPECT_EQ(d_logdata(1), nullptr);
    EXPECT_EQ(d_lindata(1), nullptr);
    EXPECT_EQ(d2_mn_smpres(1, 5, 1), 0);
    EXPECT_EQ(d_comdata(0), bytes(0));
    EXPECT_EQ(d_comdata(2), bytes(2));
}

TEST_F(Registration, SlotOutsideTheTableWritesNothing) {
    static int log_array, lin_array;
    std::memset(bytes(0), 0x5A, kRecordSize);
    for (int32_t slot : {4, -1, 65535, 65540, 32767, -32768}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(d_SetAddr5813(slot, bytes(0), &log_array, &lin_array), nullptr);
        for (std::size_t i = 0; i < kRecordSize; ++i) ASSERT_EQ(bytes(0)[i], 0x5A) << i;
        for (int s = 0; s < 4; ++s) EXPECT_EQ(d_comdata(s), bytes(s));
    }
}

// The 4-byte field is the truth on every word size; a 64-bit build adds the
// high half it kept only while the field still holds the registered low half.
TEST_F(Registration, ArrayAddressesFollowTheRecordField) {
    static int log_array, lin_array, moved;
    d_SetAddr5813(2, bytes(2), &log_array, &lin_array);
    // The host rewrites the field after registration.
    const uint32_t moved_low = low32(&moved);
    std::memcpy(bytes(2) + kLogdata, &moved_low, 4);
    const auto field_value = reinterpret_cast<void*>(static_cast<uintptr_t>(moved_low));
    EXPECT_EQ(d_logdata(2), sizeof(void*) == 4 ? static_cast<void*>(&moved) : field_value);
    EXPECT_EQ(d_lindata(2), static_cast<void*>(&lin_array));
    // Writing the registered value back restores the full address.
    const uint32_t log_low = low32(&log_array);
    std::memcpy(bytes(2) + kLogdata, &log_low, 4);
    EXPECT_EQ(d_logdata(2), static_cast<void*>(&log_array));
}

// One record in two slots: the second registration rewrote the fields both
// slots read, so both hand out its arrays, as the DLL does.
TEST_F(Registration, SharedRecordHandsOutItsLastRegisteredArrays) {
    static int a_log, a_lin, b_log, b_lin;
    d_SetAddr5813(0, bytes(3), &a_log, &a_lin);
    d_SetAddr5813(1, bytes(3), &b_log, &b_lin);
    for (int slot : {0, 1}) {
        EXPECT_EQ(d_logdata(slot), static_cast<void*>(&b_log)) << "slot " << slot;
        EXPECT_EQ(d_lindata(slot), static_cast<void*>(&b_lin)) << "slot " << slot;
    }
    // Slot 3 still holds the same record too.
    EXPECT_EQ(d_logdata(3), static_cast<void*>(&b_log));
    // Registering another record in slot 1 leaves slot 0 with the shared one.
    d_SetAddr5813(1, bytes(1), &a_log, &a_lin);
    EXPECT_EQ(d_logdata(0), static_cast<void*>(&b_log));
    EXPECT_EQ(d_logdata(1), static_cast<void*>(&a_log));
}

// Blocks whose first bytes are 16-bit fields: the block address and the
// accessor reach the same bytes.
TEST_F(Registration, BlocksShareTheirFirstBytesWithTheirFields) {
    struct Row {
        const char* name;
        void*(D5813_CALL* block)(d5813_arg16);
        std::size_t byte;  // of the field inside the block
        int16_t(D5813_CALL* field)(d5813_arg16, d5813_arg16, d5813_arg16);
        int16_t bias;  // stored = value + bias
    };
    const Row rows[] = {
        {"errinfo / at_lossnum", d_errinfo, 0, d2_at_lossnum, 0},
        {"att1 / att1_newtuna", d_att1, 0, d2_att1_newtuna, 0},
        {"att1 / att1_kukansu", d_att1, 2, d2_att1_kukansu, 0},
        {"com_waveari / aut_eventsel", d_com_waveari, 2, d2_aut_eventsel, 1},
    };
    for (const Row& row : rows) {
        for (int slot = 0; slot < 4; ++slot) {
            SCOPED_TRACE(::testing::Message() << row.name << ", slot " << slot);
            auto* block = static_cast<unsigned char*>(row.block(slot));
            std::memset(block, 0xA5, 8);
            row.field(slot, 0x1234, 1);
            const int16_t stored = static_cast<int16_t>(0x1234 + row.bias);
            unsigned char want[8];
            std::memset(want, 0xA5, 8);
            std::memcpy(want + row.byte, &stored, 2);
            EXPECT_EQ(std::memcmp(block, want, 8), 0);

            const int16_t planted = static_cast<int16_t>(-2000 + row.bias);
            std::memcpy(block + row.byte, &planted, 2);
            EXPECT_EQ(row.field(slot, 0, 0), -2000);
        }
    }
}

// Entry k begins at 1024 + 152 k: entry 1 is the table's start, and there is
// no entry 0 below it.
TEST_F(Registration, EventTableBeginsWithEntryOne) {
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        for (std::size_t i = 1024; i < 1024 + 3 * 152; ++i) {
            bytes(slot)[i] = static_cast<unsigned char>(i * 11 + slot);
        }
        EXPECT_EQ(static_cast<unsigned char*>(d_eventtbl(slot)),
                  static_cast<unsigned char*>(d_comdata(slot)) + 1176);

        // The mixed mode delivers entry 1, and entry 2 right after it.
        mix().mix_count = 2;
        mix().entry[0] = {static_cast<int16_t>(slot), 1, 40};
        mix().entry[1] = {static_cast<int16_t>(slot), 2, 41};
        unsigned char copies[2 * 152];
        void* addresses[2] = {};
        int16_t numbers[2] = {};
        EXPECT_EQ(dg_GetEventTable2(1, 0, 2, copies, numbers, nullptr), 0);
        EXPECT_EQ(std::memcmp(copies, bytes(slot) + 1176, 2 * 152), 0);
        EXPECT_EQ(numbers[0], 40);
        EXPECT_EQ(dg_GetEventTable(1, 0, 2, addresses, nullptr, nullptr), 0);
        EXPECT_EQ(addresses[0], d_eventtbl(slot));
        EXPECT_EQ(addresses[1], static_cast<void*>(bytes(slot) + 1328));
    }
}

// The host may place a record at any address; every access is then an
// unaligned one (the sanitizer build reports any that is not done as such).
TEST_F(Registration, RecordAtAnOddAddress) {
    GuardedBlock block(D5813_RECORD_MIN_SIZE + 1, Guard::after);
    auto* odd = static_cast<unsigned char*>(block.data());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(odd) % 2, 1u);
    static double log_array[2], lin_array[2];

    EXPECT_EQ(d_SetAddr5813(3, odd, log_array, lin_array), odd);
    uint32_t stored;
    std::memcpy(&stored, odd + kLogdata, 4);
    EXPECT_EQ(stored, low32(log_array));
    EXPECT_EQ(d_logdata(3), static_cast<void*>(log_array));
    EXPECT_EQ(d_lindata(3), static_cast<void*>(lin_array));
    EXPECT_EQ(static_cast<unsigned char*>(d_comdata(3)), odd);
    EXPECT_EQ(static_cast<unsigned char*>(d_eventtbl(3)), odd + 1176);
    EXPECT_EQ(static_cast<unsigned char*>(d_wlninfo(3)), odd + 26716);
    EXPECT_EQ(static_cast<unsigned char*>(d_autozoom(3)), odd + 27448);

    // A broadcast from an aligned record into the odd one and back.
    rec(0).linked_cond = 1;
    EXPECT_EQ(d2_mn_smpres(0, -123456, 1), 0);
    int32_t value;
    std::memcpy(&value, odd + 1000, 4);
    EXPECT_EQ(value, -123456);
    const int16_t linked = 1;
    std::memcpy(odd + 26714, &linked, 2);
    EXPECT_EQ(d2_mcond_pulse(3, 777, 1), 3);
    EXPECT_EQ(rec(1).mcond_pulse, 777);
    EXPECT_EQ(d2_mcond_pulse(3, 0, 0), 777);
}

}  // namespace
}  // namespace d5813_test
