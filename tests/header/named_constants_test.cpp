// The header's named argument values mean to the library what their
// documentation says: a constant with a wrong value shows here.
#include <array>
#include <cstdint>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using NamedConstants = LibraryTest;

TEST_F(NamedConstants, SetFlagsWriteAndReadInBothAccessorFamilies) {
    // Graph accessors write only on exactly 1, parameter accessors on any
    // nonzero flag: D5813_WRITE must be the value both write on.
    EXPECT_EQ(d2_mark_ast(1, 77, D5813_WRITE), 1);
    EXPECT_EQ(d2_mark_ast(1, 5, D5813_READ), 77);
    EXPECT_EQ(dg_cdSelectGraph(5, D5813_WRITE), 5);
    EXPECT_EQ(dg_cdSelectGraph(9, D5813_READ), 5);
    EXPECT_EQ(dg_cdCursolPositionW(1550.0, D5813_WRITE), 1550.0);
}

TEST_F(NamedConstants, UnitCodesChooseTheirUnits) {
    rec(0).ior = 1000000;       // index 1: a count is 1.5 cm
    const int32_t t = 1000000;  // 15 km
    const struct {
        int32_t code;
        double expected;
    } units[] = {
        {D5813_UNIT_KM, 15.0},
        {D5813_UNIT_M, 15000.0},
        {D5813_UNIT_KFT, 15000.0 / 0.3048 / 1000.0},
        {D5813_UNIT_FT, 15000.0 / 0.3048},
        {D5813_UNIT_MILE, 15.0 / 1.609344},
        {D5813_UNIT_CM, 1500000.0},
    };
    for (const auto& u : units) {
        EXPECT_NEAR(d_distiorap(0, t, u.code), u.expected, u.expected * 1e-8) << "code " << u.code;
    }
    EXPECT_EQ(d_distiorap(0, t, D5813_UNIT_CM), d_disior(0, t));
}

TEST_F(NamedConstants, ExtractModesSelectTheirRuns) {
    d2_dw_current(1, 1);
    event(1, 1).event_no = 1;
    event(1, 2).event_no = 2;
    event(0, 1).event_no = 1;
    rec(0).mcond_wavelen = 1310;
    rec(1).mcond_wavelen = 1550;
    mix().mix_count = 2;
    mix().entry[0] = {0, 1, 7};
    mix().entry[1] = {1, 2, 9};

    const struct {
        int32_t mode;
        std::array<int16_t, 2> numbers;
        std::array<int32_t, 2> wavelens;
    } modes[] = {
        {D5813_EXTRACT_TRACE, {1, 2}, {1550, 1550}},
        {D5813_EXTRACT_MIXED, {7, 9}, {1310, 1550}},
        {D5813_EXTRACT_TRACE_MIX, {-1, 9}, {1550, 1550}},  // event 1 of slot 1 is not mixed
    };
    for (const auto& m : modes) {
        std::array<int16_t, 2> numbers = {-1, -1};
        std::array<int32_t, 2> wavelens = {0, 0};
        EXPECT_EQ(dg_GetEventTable(m.mode, 0, 2, nullptr, numbers.data(), wavelens.data()), 0);
        EXPECT_EQ(numbers, m.numbers) << "mode " << m.mode;
        EXPECT_EQ(wavelens, m.wavelens) << "mode " << m.mode;
    }
}

TEST_F(NamedConstants, ViewModesHideTunit) {
    d2_tunit(4, D5813_WRITE);
    const struct {
        int32_t view_mode;
        int16_t tunit;
    } views[] = {
        {D5813_VIEW_MODE_DEFAULT, 4},
        {D5813_VIEW_MODE_NO_TUNIT, 0},
        {D5813_VIEW_MODE_NO_TUNIT_ALT, 0},
    };
    for (const auto& v : views) {
        d2_view_mode(v.view_mode, D5813_WRITE);
        EXPECT_EQ(d2_tunit(0, D5813_READ), v.tunit) << "view mode " << v.view_mode;
    }
}

}  // namespace
}  // namespace d5813_test
