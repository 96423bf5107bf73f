// Registration and the address functions.
#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace d5813_test
