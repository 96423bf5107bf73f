// The conventions every trace-record accessor shares: what a write returns,
// which set flags write, how 16-bit values are cut, and what an unusable slot
// does. Plus the two accessors that translate: aut_eventsel and autodata.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "params/accessor_tables.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

// Every 32-bit field; the linked ones too, as the fixture's records are
// unlinked.
const std::vector<Field32> kFields32 = [] {
    // Both source tables are defined earlier, in the included header, so they are already filled
    // when this lambda runs during static initialisation.
    std::vector<Field32> all(std::begin(kUnlinkedFields32), std::end(kUnlinkedFields32));
    all.insert(all.end(), std::begin(kLinkedFields32), std::end(kLinkedFields32));
    return all;
}();

constexpr std::size_t kAutEventsel = 26862;
// Start of a 64-byte area, so its last byte is 27755.
constexpr std::size_t kAutodata = 27692;

class Accessors : public LibraryTest {
protected:
    // Every record full of a nonzero pattern, none linked.
    void fill_records() {
        for (int s = 0; s < 4; ++s) {
            for (std::size_t i = 0; i < kRecordSize; ++i) {
                // The slot term shifts the pattern from record to record, and setting bit 0x10
                // last keeps each byte nonzero even where the sum wraps to 0.
                bytes(s)[i] = static_cast<unsigned char>(i * 5 + s * 37 + 1) | 0x10;
            }
            // The pattern has just overwritten this field, so it is cleared last; a value of 1
            // would make linked-field writes reach the other slots too.
            rec(s).linked_cond = 0;
        }
    }

    // Reads the raw record without going through an accessor, so a test can see what was really
    // stored.
    int16_t stored16(int slot, std::size_t offset) {
        int16_t v;
        std::memcpy(&v, bytes(slot) + offset, 2);
        return v;
    }
};

// The slot argument as a write of each width must return it.
struct SlotArg {
    int32_t arg;
    int slot;  // what its low 16 bits name
};
// The upper halves vary while the low halves stay within 0..3: 65538 is 0x00010002 and names slot
// 2, and 0x80000003 is negative as a whole yet names slot 3.
const SlotArg kSlotArgs[] = {
    {0, 0},
    {1, 1},
    {3, 3},
    {65538, 2},
    {static_cast<int32_t>(0xFFFF0002u), 2},
    {0x7FFF0001, 1},
    {static_cast<int32_t>(0x80000003u), 3},
};

TEST_F(Accessors, WriteReturnsTheSlotArgumentAndWritesTheSlotItNames) {
    int16_t value = 4321;  // a new one for every write, so that each shows
    for (const SlotArg& s : kSlotArgs) {
        for (const Field32& f : kFields32) {
            SCOPED_TRACE(::testing::Message() << f.name << ", slot argument " << s.arg);
            const Snapshot before = snapshot();
            // All 32 bits come back for a 32-bit field.
            EXPECT_EQ(f.fn(s.arg, ++value, 1), s.arg);
            // changed() gives a mask with one bit per slot, so equality shows both that the named
            // record changed and that the other three did not.
            EXPECT_EQ(changed(before), 1u << s.slot);
            // The read passes 0 as its value, so the expected number can only have come from the
            // record.
            EXPECT_EQ(f.fn(s.slot, 0, 0), value);
        }
        for (const Field16& f : kFields16) {
            SCOPED_TRACE(::testing::Message() << f.name << ", slot argument " << s.arg);
            const Snapshot before = snapshot();
            // Only the low 16 bits come back for a 16-bit field.
            EXPECT_EQ(f.fn(s.arg, ++value, 1), s.slot);
            EXPECT_EQ(changed(before), 1u << s.slot);
            EXPECT_EQ(f.fn(s.slot, 0, 0), value);
        }
        SCOPED_TRACE(::testing::Message() << "aut_eventsel, slot argument " << s.arg);
        const Snapshot before = snapshot();
        // Tested apart from the loop because kFields16 leaves this accessor out.
        EXPECT_EQ(d2_aut_eventsel(s.arg, ++value, 1), s.slot);
        EXPECT_EQ(changed(before), 1u << s.slot);
    }
}

TEST_F(Accessors, OnlyTheLowSixteenBitsOfTheSetFlagDecide) {
    struct Flag {
        int32_t set;
        bool writes;
    };
    // 65536 is nonzero as a whole but has a zero low half, so it reads; 65537 has 1 there and
    // writes.
    const Flag flags[] = {
        {0, false},          {65536, false}, {static_cast<int32_t>(0xFFFF0000u), false},
        {0x7FFF0000, false}, {1, true},      {2, true},
        {5, true},           {-1, true},     {65537, true},
        {0x8000, true},  // -32768 in 16 bits
    };
    fill_records();
    unsigned char fresh = 0x20;  // a new autodata content for every write
    for (const Flag& flag : flags) {
        for (const Field32& f : kFields32) {
            SCOPED_TRACE(::testing::Message() << f.name << ", set " << flag.set);
            const int32_t old = f.fn(2, 0, 0);
            const Snapshot before = snapshot();
            // The XOR flips a bit in each of the four bytes, so the new value differs from the old
            // one and a write is bound to show in the snapshot.
            const int32_t result = f.fn(2, old ^ 0x01020304, flag.set);
            EXPECT_EQ(result, flag.writes ? 2 : old);
            EXPECT_EQ(changed(before), flag.writes ? 1u << 2 : 0u);
        }
        for (const Field16& f : kFields16) {
            SCOPED_TRACE(::testing::Message() << f.name << ", set " << flag.set);
            const int16_t old = f.fn(2, 0, 0);
            const Snapshot before = snapshot();
            const int16_t result = f.fn(2, old ^ 0x0102, flag.set);
            EXPECT_EQ(result, flag.writes ? 2 : old);
            EXPECT_EQ(changed(before), flag.writes ? 1u << 2 : 0u);
        }
        SCOPED_TRACE(::testing::Message() << "aut_eventsel / autodata, set " << flag.set);
        const int16_t old_sel = d2_aut_eventsel(2, 0, 0);
        Snapshot before = snapshot();
        // The selection is kept plus one, so this stores old_sel + 8, which differs from the
        // present content; a flag that only reads must return old_sel instead.
        EXPECT_EQ(d2_aut_eventsel(2, old_sel + 7, flag.set), flag.writes ? 2 : old_sel);
        EXPECT_EQ(changed(before), flag.writes ? 1u << 2 : 0u);

        // autodata: a write copies in, a read copies out.
        unsigned char buffer[64];
        // Before a read the buffer holds 0xEE, so the comparison below passes only if the record
        // was copied out. Before a write it holds a byte not used by an earlier write, so the
        // record has to change.
        std::memset(buffer, flag.writes ? fresh++ : 0xEE, sizeof buffer);
        before = snapshot();
        EXPECT_EQ(d2_autodata(2, buffer, flag.set), 0);
        EXPECT_EQ(changed(before), flag.writes ? 1u << 2 : 0u);
        EXPECT_EQ(std::memcmp(buffer, bytes(2) + kAutodata, 64), 0);
    }
}

TEST_F(Accessors, SixteenBitFieldsKeepTheLowSixteenBitsOfTheValue) {
    struct Case {
        int32_t value;
        int16_t stored;
    };
    const Case cases[] = {
        {0x12345678, 0x5678},
        {0x0001FFFF, -1},
        {-1, -1},
        {0x8000, -32768},
        {-32768, -32768},
        {0x7FFF, 32767},
        {65536, 0},
        {static_cast<int32_t>(0xFFFF0000u) | 5, 5},
    };
    for (const Field16& f : kFields16) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << f.name << ", value " << c.value);
            // Primes the field with a value that none of the cases stores, so that each write
            // changes the record, even the one that stores 0.
            f.fn(1, 0x0FED, 1);
            const Snapshot before = snapshot();
            EXPECT_EQ(f.fn(1, c.value, 1), 1);
            EXPECT_EQ(f.fn(1, 0, 0), c.stored);
            EXPECT_EQ(changed(before), 1u << 1);
        }
    }
}

TEST_F(Accessors, ThirtyTwoBitFieldsTakeTheWholeValue) {
    // These values would be altered by a cut to 16 bits, apart from -1: 65536 would become 0, and
    // 0x00018000 would become -32768.
    const int32_t values[] = {INT32_MIN, INT32_MAX, -1, 65536, 0x00018000, -65536};
    for (const Field32& f : kFields32) {
        for (int32_t v : values) {
            SCOPED_TRACE(::testing::Message() << f.name << ", value " << v);
            EXPECT_EQ(f.fn(3, v, 1), 3);
            EXPECT_EQ(f.fn(3, 0, 0), v);
        }
    }
}

TEST_F(Accessors, AutEventselKeepsTheSelectionPlusOne) {
    struct Case {
        int32_t value;
        int16_t stored;
        int16_t reads;
    };
    // Traced for 65541: its low half is 5, so 6 is stored and 5 read back. For 32767 the addition
    // wraps to -32768, and the subtraction on reading wraps back to 32767.
    const Case cases[] = {
        {5, 6, 5},
        {0, 1, 0},
        {-1, 0, 0},  // stored 0 is "nothing", so -1 cannot come back
        {-2, -1, -2},
        {65541, 6, 5},
        {65535, 0, 0},
        {32767, -32768, 32767},
        {-32768, -32767, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(d2_aut_eventsel(65539, c.value, 1), 3);
        // Checking the raw field as well as the accessor's answer keeps two opposite errors, one
        // in writing and one in reading, from cancelling out.
        EXPECT_EQ(stored16(3, kAutEventsel), c.stored);
        EXPECT_EQ(d2_aut_eventsel(3, 0, 0), c.reads);
    }

    // What the host stored itself.
    struct Planted {
        int16_t stored;
        int16_t reads;
    };
    // Stored 0 and stored 1 both read as 0, so a reader cannot tell "nothing" from selection 0.
    const Planted planted[] = {{0, 0}, {1, 0}, {2, 1}, {-1, -2}, {-32768, 32767}};
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.stored);
        std::memcpy(bytes(0) + kAutEventsel, &p.stored, 2);
        const Snapshot before = snapshot();
        EXPECT_EQ(d2_aut_eventsel(0, 99, 0), p.reads);
        EXPECT_EQ(changed(before), 0u);
    }
}

TEST_F(Accessors, AutodataMovesExactlySixtyFourBytesEitherWay) {
    fill_records();
    // The caller's buffer hard against an inaccessible page on either side.
    for (Guard guard : {Guard::after, Guard::before}) {
        // Each placement catches an overrun on one side only, hence the two passes.
        GuardedBlock buffer(64, guard);
        auto* buf = static_cast<unsigned char*>(buffer.data());

        for (int i = 0; i < 64; ++i) buf[i] = static_cast<unsigned char>(200 - i);
        Snapshot before = snapshot();
        EXPECT_EQ(d2_autodata(3, buf, 1), 0);  // 0, not the slot
        // The expected bytes are patched into the old snapshot; a result of 0 then means that the
        // write produced these 64 bytes and altered nothing else.
        for (int i = 0; i < 64; ++i) before[3][kAutodata + i] = static_cast<unsigned char>(200 - i);
        EXPECT_EQ(changed(before), 0u) << "only bytes 27692..27755 of slot 3";

        for (int i = 0; i < 64; ++i) bytes(1)[kAutodata + i] = static_cast<unsigned char>(i * 3);
        // The source bytes run from 0 to 189, so a leftover 0xEE (238) cannot pass for a copied
        // one.
        std::memset(buf, 0xEE, 64);
        before = snapshot();
        EXPECT_EQ(d2_autodata(1, buf, 0), 0);
        EXPECT_EQ(changed(before), 0u);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(buf[i], static_cast<unsigned char>(i * 3)) << i;
    }
}

TEST_F(Accessors, UnusableSlotReturnsZeroAndChangesNothing) {
    fill_records();
    // Registering a null record is what empties a slot.
    d_SetAddr5813(2, nullptr, nullptr, nullptr);
    // Outside 0..3 in its low 16 bits, or the emptied slot 2.
    const int32_t slots[] = {4, -1, 65535, 32767, -32768, 0x00010004, 2, 65538};
    for (int32_t slot : slots) {
        for (const Field32& f : kFields32) {
            SCOPED_TRACE(::testing::Message() << f.name << ", slot " << slot);
            const Snapshot before = snapshot();
            EXPECT_EQ(f.fn(slot, 77, 1), 0);
            // Apart from linked_cond the records hold no zero bytes, so a 0 here is the failure
            // result and not a value read from another slot by mistake.
            EXPECT_EQ(f.fn(slot, 77, 0), 0);
            EXPECT_EQ(changed(before), 0u);
        }
        for (const Field16& f : kFields16) {
            SCOPED_TRACE(::testing::Message() << f.name << ", slot " << slot);
            const Snapshot before = snapshot();
            EXPECT_EQ(f.fn(slot, 77, 1), 0);
            EXPECT_EQ(f.fn(slot, 77, 0), 0);
            EXPECT_EQ(changed(before), 0u);
        }
        SCOPED_TRACE(::testing::Message() << "aut_eventsel / autodata, slot " << slot);
        const Snapshot before = snapshot();
        EXPECT_EQ(d2_aut_eventsel(slot, 77, 1), 0);
        EXPECT_EQ(d2_aut_eventsel(slot, 77, 0), 0);
        unsigned char buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(d2_autodata(slot, buffer, 1), 0);
        EXPECT_EQ(d2_autodata(slot, buffer, 0), 0);
        EXPECT_EQ(changed(before), 0u);
        // Neither direction may touch the caller's buffer: for an unusable slot a read leaves it
        // as it was and does not clear it.
        for (unsigned char b : buffer) ASSERT_EQ(b, 0xEE);
    }
}

}  // namespace
}  // namespace d5813_test
