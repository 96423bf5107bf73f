// Every trace-record accessor against the bytes it reaches. The offsets are
// the export table's numbers, not the header's struct, so a wrong header
// fails here as well as a wrong library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/field_table.h"
#include "support/library_fixture.h"

namespace d5813_test {
namespace {

using Access32 = int32_t(D5813_CALL*)(d5813_arg16, int32_t, d5813_arg16);
using Access16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16, d5813_arg16);
using AccessBlock = int16_t(D5813_CALL*)(d5813_arg16, void*, d5813_arg16);

// eventsel: a 16-bit field that holds the value plus one.
enum class Kind { i32, i16, eventsel, block };

struct Accessor {
    const char* name;
    Kind kind;
    std::size_t offset;
    std::size_t width;
    Access32 f32;
    Access16 f16;
    AccessBlock fblock;
};

// Every field accessor of the export table, and the two the table leaves to
// their own tests: aut_eventsel (value + 1) and the autodata block.
const std::vector<Accessor>& accessors() {
    static const std::vector<Accessor> rows = [] {
#define D5813_LAYOUT_ACCESSOR(key, field, offset, bytes, linked)                     \
    {#field, bytes == 4 ? Kind::i32 : Kind::i16, offset,                             \
     bytes,  d5813_fields::only<Access32>(&key), d5813_fields::only<Access16>(&key), \
     nullptr},
        std::vector<Accessor> all = {D5813_FIELD_ACCESSORS(D5813_LAYOUT_ACCESSOR)};
#undef D5813_LAYOUT_ACCESSOR
        all.push_back(
            {"aut_eventsel", Kind::eventsel, 26862, 2, nullptr, d2_aut_eventsel, nullptr});
        all.push_back({"autodata", Kind::block, 27692, 64, nullptr, nullptr, d2_autodata});
        return all;
    }();
    return rows;
}

constexpr std::size_t kLinkedCond = 26714;

// An odd record address: every access must be an unaligned one. It has one
// byte to spare after wdmMark, then an inaccessible page.
constexpr std::size_t kOddRecordSize = D5813_RECORD_MIN_SIZE + 1;

class Layout : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        odd_ = std::make_unique<GuardedBlock>(kOddRecordSize, Guard::after);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(odd_->data()) % 2, 1u);
        use_fixture_records();
    }

    void use_fixture_records() {
        for (int s = 0; s < 4; ++s) {
            recs_[s] = bytes(s);
            sizes_[s] = kRecordSize;
            d_SetAddr5813(s, recs_[s], nullptr, nullptr);
        }
    }

    void use_odd_record(int slot) {
        recs_[slot] = static_cast<unsigned char*>(odd_->data());
        sizes_[slot] = kOddRecordSize;
        d_SetAddr5813(slot, recs_[slot], nullptr, nullptr);
    }

    // A byte pattern different in every record, unlinked.
    void fill_records(unsigned seed) {
        for (int s = 0; s < 4; ++s) {
            for (std::size_t i = 0; i < sizes_[s]; ++i) {
                recs_[s][i] = static_cast<unsigned char>(i * 7 + s * 61 + seed);
            }
            recs_[s][kLinkedCond] = 0;
            recs_[s][kLinkedCond + 1] = 0;
        }
    }

    std::array<std::vector<unsigned char>, 4> snapshot() const {
        std::array<std::vector<unsigned char>, 4> copy;
        for (int s = 0; s < 4; ++s) copy[s].assign(recs_[s], recs_[s] + sizes_[s]);
        return copy;
    }

    // Every byte of every record equals the snapshot, except the given bytes
    // of the record in `slot`.
    void expect_only(const std::array<std::vector<unsigned char>, 4>& before, int slot,
                     std::size_t offset, const std::vector<unsigned char>& expected) {
        for (int s = 0; s < 4; ++s) {
            std::vector<unsigned char> want = before[s];
            if (s == slot) std::copy(expected.begin(), expected.end(), want.begin() + offset);
            const auto at = std::mismatch(want.begin(), want.end(), recs_[s]).first;
            if (at != want.end()) {
                const std::size_t i = static_cast<std::size_t>(at - want.begin());
                ADD_FAILURE() << "record " << s << " byte " << i << " is " << int{recs_[s][i]}
                              << ", expected " << int{want[i]};
            }
        }
    }

    // Writes through the accessor the complement of what the field holds, so
    // that every byte of the field must change; returns the bytes expected.
    std::vector<unsigned char> write_complement(const Accessor& a, int slot) {
        const unsigned char* field = recs_[slot] + a.offset;
        std::vector<unsigned char> want(a.width);
        for (std::size_t i = 0; i < a.width; ++i) want[i] = static_cast<unsigned char>(~field[i]);
        switch (a.kind) {
            case Kind::i32: {
                int32_t value;
                std::memcpy(&value, want.data(), 4);
                a.f32(slot, value, 1);
                break;
            }
            case Kind::i16: {
                uint16_t value;
                std::memcpy(&value, want.data(), 2);
                // High bits that must not reach the record.
                a.f16(slot, static_cast<int32_t>(0x5A5A0000u | value), 1);
                break;
            }
            case Kind::eventsel: {
                uint16_t stored;
                std::memcpy(&stored, want.data(), 2);
                a.f16(slot, static_cast<int32_t>(stored) - 1, 1);
                break;
            }
            case Kind::block: {
                std::vector<unsigned char> buffer = want;
                a.fblock(slot, buffer.data(), 1);
                break;
            }
        }
        return want;
    }

    // Reads through the accessor what the field's bytes hold now.
    void expect_read(const Accessor& a, int slot) {
        const unsigned char* field = recs_[slot] + a.offset;
        switch (a.kind) {
            case Kind::i32: {
                int32_t want;
                std::memcpy(&want, field, 4);
                EXPECT_EQ(a.f32(slot, 0, 0), want);
                break;
            }
            case Kind::i16: {
                int16_t want;
                std::memcpy(&want, field, 2);
                EXPECT_EQ(a.f16(slot, 0, 0), want);
                break;
            }
            case Kind::eventsel: {
                int16_t stored;
                std::memcpy(&stored, field, 2);
                EXPECT_EQ(a.f16(slot, 0, 0), stored == 0 ? 0 : static_cast<int16_t>(stored - 1));
                break;
            }
            case Kind::block: {
                std::vector<unsigned char> buffer(64, 0xEE);
                a.fblock(slot, buffer.data(), 0);
                EXPECT_EQ(buffer, std::vector<unsigned char>(field, field + 64));
                break;
            }
        }
    }

    std::unique_ptr<GuardedBlock> odd_;
    std::array<unsigned char*, 4> recs_{};
    std::array<std::size_t, 4> sizes_{};
};

TEST_F(Layout, EachAccessorWritesExactlyItsBytesAndReadsThem) {
    // The fixture's aligned records, then the odd record in each slot.
    for (int odd_slot = -1; odd_slot < 4; ++odd_slot) {
        use_fixture_records();
        if (odd_slot >= 0) use_odd_record(odd_slot);
        for (const Accessor& a : accessors()) {
            for (int slot = 0; slot < 4; ++slot) {
                if (odd_slot >= 0 && slot != odd_slot) continue;
                SCOPED_TRACE(::testing::Message() << a.name << " at " << a.offset << ", slot "
                                                  << slot << ", odd record in " << odd_slot);
                fill_records(13);
                auto before = snapshot();
                const std::vector<unsigned char> want = write_complement(a, slot);
                expect_only(before, slot, a.offset, want);

                // Bytes planted at the offset come back through the accessor,
                // and reading changes nothing.
                fill_records(101);
                before = snapshot();
                expect_read(a, slot);
                expect_only(before, slot, a.offset, {});
            }
        }
    }
}

TEST_F(Layout, ZeroFilledRecordReadsZeroAndKeepsLinkedWritesToItself) {
    use_fixture_records();
    fill_records(29);
    for (std::size_t i = 0; i < sizes_[1]; ++i) recs_[1][i] = 0;
    for (const Accessor& a : accessors()) {
        SCOPED_TRACE(a.name);
        switch (a.kind) {
            case Kind::i32: EXPECT_EQ(a.f32(1, 0, 0), 0); break;
            case Kind::i16:
            case Kind::eventsel: EXPECT_EQ(a.f16(1, 0, 0), 0); break;
            case Kind::block: {
                std::vector<unsigned char> buffer(64, 0xEE);
                EXPECT_EQ(a.fblock(1, buffer.data(), 0), 0);
                EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0));
                break;
            }
        }
    }
    // linked_cond 0: the linked fields stay in this record, though every
    // other record is linked.
    for (int s : {0, 2, 3}) recs_[s][kLinkedCond] = 1, recs_[s][kLinkedCond + 1] = 0;
    for (const Accessor& a : accessors()) {
        if (a.kind != Kind::i32) continue;
        SCOPED_TRACE(a.name);
        const auto before = snapshot();
        const std::vector<unsigned char> want = write_complement(a, 1);
        expect_only(before, 1, a.offset, want);
    }
}

}  // namespace
}  // namespace d5813_test
