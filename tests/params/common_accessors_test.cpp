// The common block's accessors: the current slot, tunit and view_mode, which
// hides tunit. None needs a registered record.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

class CommonAccessors : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        for (int s = 0; s < 4; ++s) d_SetAddr5813(s, nullptr, nullptr, nullptr);
    }
};

TEST_F(CommonAccessors, TunitReadsZeroWhileViewModeIsTwoOrThree) {
    struct Case {
        int32_t view_mode;  // as passed to d2_view_mode
        bool hides;
    };
    const Case cases[] = {
        {0, false},     {1, false},  {2, true},     {3, true},
        {4, false},     {-1, false}, {65538, true},  // 2 in its low 16 bits
        {65536, false},
    };
    EXPECT_EQ(d2_tunit(-1234, 1), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view_mode);
        EXPECT_EQ(d2_view_mode(c.view_mode, 1), 1);
        EXPECT_EQ(d2_tunit(99, 0), c.hides ? 0 : -1234);
    }
    // Hiding is a read rule only: tunit itself survives it.
    d2_view_mode(0, 1);
    EXPECT_EQ(d2_tunit(0, 0), -1234);
}

TEST_F(CommonAccessors, TunitWriteIgnoresViewMode) {
    d2_view_mode(3, 1);
    EXPECT_EQ(d2_tunit(42, 5), 5);
    EXPECT_EQ(d2_tunit(0, 0), 0);
    d2_view_mode(1, 1);
    EXPECT_EQ(d2_tunit(0, 0), 42);
}

// The three accessors share one form: (value, set flag).
TEST_F(CommonAccessors, WriteReturnsTheSetFlagAndReadReturnsTheField) {
    struct Accessor {
        const char* name;
        int16_t(D5813_CALL* fn)(d5813_arg16, d5813_arg16);
    };
    const Accessor accessors[] = {
        {"d2_tunit", d2_tunit}, {"d2_dw_current", d2_dw_current}, {"d2_view_mode", d2_view_mode}};
    struct Case {
        int32_t value;
        int32_t set;
        int16_t result;  // of the call
        int16_t reads;   // afterwards
    };
    const Case cases[] = {
        {3, 1, 1, 3},
        {7, 5, 5, 7},  // any value: a slot is not range-checked here
        {-1, -1, -1, -1},
        {65539, 2, 2, 3},          // the value's low 16 bits
        {9, 65541, 5, 9},          // the flag's low 16 bits
        {11, 0x8000, -32768, 11},  // a negative flag writes
        {12, 65536, 11, 11},       // reads: returns the field, stores nothing
        {13, 0, 11, 11},
        {static_cast<int32_t>(0xFFFF8000u), 1, 1, -32768},
    };
    for (const Accessor& a : accessors) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << a.name << "(" << c.value << ", " << c.set << ")");
            EXPECT_EQ(a.fn(c.value, c.set), c.result);
            EXPECT_EQ(a.fn(0, 0), c.reads);
        }
        // Back to 0: view_mode hides nothing afterwards.
        a.fn(0, 1);
    }
}

TEST_F(CommonAccessors, FieldsAreIndependent) {
    d2_dw_current(1, 1);
    d2_tunit(2, 1);
    d2_view_mode(1, 1);
    EXPECT_EQ(d2_dw_current(0, 0), 1);
    EXPECT_EQ(d2_tunit(0, 0), 2);
    EXPECT_EQ(d2_view_mode(0, 0), 1);
}

TEST_F(CommonAccessors, IniCommemReturnsZeroAndKeepsTheBlock) {
    d2_dw_current(3, 1);
    d2_tunit(-6, 1);
    d2_view_mode(1, 1);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(d_ini_commem(), 0);
        EXPECT_EQ(d2_dw_current(0, 0), 3);
        EXPECT_EQ(d2_tunit(0, 0), -6);
        EXPECT_EQ(d2_view_mode(0, 0), 1);
    }
}

}  // namespace
}  // namespace d5813_test
