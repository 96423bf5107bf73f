// The mixed event table and its accessors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/library_fixture.h"

namespace d5813_test {
namespace {

class MixTable : public LibraryTest {
protected:
    unsigned char* table() { return static_cast<unsigned char*>(d_mixeventtable()); }

    // Writes a mix entry the way the host does: through d_Deventtbl's address.
    static void put(int32_t index, int16_t trace_no, int16_t event_no, int16_t mix_no) {
        const int16_t fields[3] = {trace_no, event_no, mix_no};
        std::memcpy(d_Deventtbl(index), fields, sizeof fields);
    }
};

TEST_F(MixTable, BothNamesGiveTheSameTableAddress) {
    ASSERT_NE(d_mixeventtable(), nullptr);
    EXPECT_EQ(d_mixeventnum(), d_mixeventtable());
    // The table is the count followed directly by the entries.
    EXPECT_EQ(static_cast<void*>(&mix().mix_count), d_mixeventtable());
}

TEST_F(MixTable, CountReadsWhatTheHostStoredAtTheTableAddress) {
    EXPECT_EQ(d2_Mixeventnum(), 0);
    for (int16_t count : {int16_t{4}, int16_t{32767}, int16_t{-1}, int16_t{-32768}, int16_t{0}}) {
        std::memcpy(table(), &count, sizeof count);
        EXPECT_EQ(d2_Mixeventnum(), count);
    }
}

TEST_F(MixTable, EntryAddressesStepBySixBytesAfterTheCount) {
    for (int32_t i : {0, 1, 2, 5, 1000, 32766, 32767}) {
        EXPECT_EQ(static_cast<unsigned char*>(d_Deventtbl(i)), table() + 2 + 6 * i) << i;
    }
    // The last entry still lies wholly inside the table.
    EXPECT_EQ(static_cast<unsigned char*>(d_Deventtbl(32767)) + D5813_MIX_ENTRY_SIZE,
              table() + sizeof(d5813_mix_table));
}

TEST_F(MixTable, FieldAccessorsReadTheEntryTheHostWrote) {
    put(5, 2, 7, 4);
    // Neighbours with other values show each accessor reads its own field of
    // its own entry.
    put(4, 11, 12, 13);
    put(6, 21, 22, 23);
    struct Row {
        int32_t index;
        int16_t trace_no, event_no, mix_no;
    };
    const Row rows[] = {
        {5, 2, 7, 4},          {65541, 2, 7, 4},  // only the low 16 bits count
        {-65531, 2, 7, 4},                        // 0xffff0005
        {0x7fff0005, 2, 7, 4},                    // high half ignored whatever it holds
        {4, 11, 12, 13},       {6, 21, 22, 23},  {7, 0, 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(d_mixtracenum(row.index), row.trace_no) << row.index;
        EXPECT_EQ(d_mixeventnum(row.index), row.event_no) << row.index;
        EXPECT_EQ(d_mixmixno(row.index), row.mix_no) << row.index;
    }
    EXPECT_EQ(d_Deventtbl(65541), d_Deventtbl(5));
    // Laid out as the host expects: trace_no, event_no, mix_no in order.
    EXPECT_EQ(mix().entry[5].trace_no, 2);
    EXPECT_EQ(mix().entry[5].event_no, 7);
    EXPECT_EQ(mix().entry[5].mix_no, 4);
}

TEST_F(MixTable, FieldsComeBackWithTheirSign) {
    put(9, -5, -32768, 32767);
    EXPECT_EQ(d_mixtracenum(9), -5);
    EXPECT_EQ(d_mixeventnum(9), -32768);
    EXPECT_EQ(d_mixmixno(9), 32767);
}

TEST_F(MixTable, LastEntryIsInsideTheTableAndIgnoresTheCount) {
    // mix_count stays 0: the accessors never compare the index with it.
    put(32767, 3, 166, -2);
    EXPECT_EQ(d_mixtracenum(32767), 3);
    EXPECT_EQ(d_mixeventnum(32767), 166);
    EXPECT_EQ(d_mixmixno(32767), -2);
    EXPECT_EQ(mix().entry[32767].event_no, 166);
    EXPECT_EQ(d_mixeventnum(-32769), 166);  // 0xffff7fff: low half 32767
    EXPECT_EQ(d2_Mixeventnum(), 0);
}

TEST_F(MixTable, NegativeIndexGivesZeroAndNull) {
    // Every entry nonzero, so a 0 can only come from the index rule.
    for (int32_t i = 0; i < D5813_MIX_CAPACITY; ++i) put(i, 1, 2, 3);
    for (int32_t index : {-1, -2, -32768, 65535, 32768, 0x7fff8000}) {
        EXPECT_EQ(d_Deventtbl(index), nullptr) << index;
        EXPECT_EQ(d_mixtracenum(index), 0) << index;
        EXPECT_EQ(d_mixeventnum(index), 0) << index;
        EXPECT_EQ(d_mixmixno(index), 0) << index;
    }
}

}  // namespace
}  // namespace d5813_test
