// Parameter accessors: every trace-record field at its offset and width, the
// bytes a write touches, the results, the linked broadcast, and the two
// common-block accessors.
#include <vector>

#include "catalogue/families.h"
#include "support/field_table.h"

namespace d5813_conform {
namespace {

using Access32 = i32 (D5813_CONFORM_CALL* Api::*)(i32, i32, i32);
using Access16 = i16 (D5813_CONFORM_CALL* Api::*)(i32, i32, i32);
using Field32 = d5813_fields::Bound<Access32>;
using Field16 = d5813_fields::Bound<Access16>;

// The field accessors of the export table, by width, as members of Api.
#define D5813_ACCESSOR_MEMBER32(key, field, offset, bytes, linked) \
    d5813_fields::only<Access32>(&Api::key),
#define D5813_ACCESSOR_MEMBER16(key, field, offset, bytes, linked) \
    d5813_fields::only<Access16>(&Api::key),
// Both arrays expand the same D5813_FIELD_ACCESSORS list, so an index names the same row in either
// of them.
constexpr Access32 kMembers32[] = {D5813_FIELD_ACCESSORS(D5813_ACCESSOR_MEMBER32)};
constexpr Access16 kMembers16[] = {D5813_FIELD_ACCESSORS(D5813_ACCESSOR_MEMBER16)};
#undef D5813_ACCESSOR_MEMBER32
#undef D5813_ACCESSOR_MEMBER16
// The kMembers arrays are constexpr, so they are ready before these vectors are filled at
// start-up. The linked fields get a table of their own because the cases expect a different reach
// from their writes.
const std::vector<Field32> kUnlinked32 = d5813_fields::select(kMembers32, 0);
const std::vector<Field32> kLinked32 = d5813_fields::select(kMembers32, 1);
const std::vector<Field16> k16 = d5813_fields::select(kMembers16, -1);

using Records = std::vector<std::vector<unsigned char>>;

// All four records filled with a pattern that is non-zero in every field,
// linked_cond too: there a value other than 1 (not linked) in each.
Records patterned(Ctx& c, unsigned seed) {
    // The returned copy is what records_hold later compares with. Anything a case sets in a record
    // after this call has to be put into the copy by hand as well.
    Records copy(4);
    for (int s = 0; s < 4; ++s) {
        c.host.fill_pattern(s, seed);
        // This has to follow the fill, which would overwrite it. Slots 0 to 3 get 0x5a02, 0x5b03,
        // 0x5c04 and 0x5d05, so no record counts as linked until a case sets the value to 1.
        c.host.set<int16_t>(s, off::linked_cond, static_cast<int16_t>(0x5a02 + 0x101 * s));
        copy[s].assign(c.host.record(s), c.host.record(s) + kRecordBytes);
    }
    return copy;
}

// The records must equal the copy, with `want` stored at the offset of the
// slots in `mask`.
template <typename T>
bool records_hold(Ctx& c, const std::string& what, Records expected, unsigned mask,
                  std::size_t offset, T want) {
    // The expected records are taken by value, so the stores below do not reach the caller's copy
    // and it can be compared again after the next call. The first record that differs ends the
    // check.
    for (int s = 0; s < 4; ++s) {
        // Bit s of the mask stands for slot s, and the type of want sets how many bytes are
        // replaced, so callers spell out int32_t or int16_t. With mask 0 the offset and the value
        // are not used, and the records must be unchanged.
        if (mask & (1u << s)) std::memcpy(expected[s].data() + offset, &want, sizeof want);
        // The whole record is compared, so a write that is too wide or lands at the wrong offset
        // shows up too.
        if (!c.same_bytes(what + ": record of slot " + std::to_string(s), c.host.record(s),
                          expected[s].data(), kRecordBytes))
            return false;
    }
    return true;
}

// Callers skip just the one field when this is false, so an export the library lacks does not end
// the loop over the others.
template <typename Field>
bool need(Ctx& c, const Field& f) {
    return c.has(reinterpret_cast<const void*>(c.api.*f.fn), f.name);
}

// For each field and slot this reads, writes, and reads back, and the order matters: the last read
// expects what the write before it stored.
void fields32(Ctx& c, const Field32* fields, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        const Field32& f = fields[k];
        if (!need(c, f)) continue;
        for (int s = 0; s < 4; ++s) {
            // Each field and slot pair passes its own seed, and the refill of all four records
            // undoes the writes of the pass before.
            Records before = patterned(c, static_cast<unsigned>(k * 4 + s));
            auto fn = c.api.*f.fn;
            // The 99 is passed in the value place of a read. It must neither come back nor be
            // stored.
            c.eq(call(f.name, s, 99, 0), fn(s, 99, 0), c.host.get<int32_t>(s, f.offset));
            // A set flag whose low 16 bits are zero reads.
            c.eq(call(f.name, s, 99, 65536), fn(s, 99, 65536), c.host.get<int32_t>(s, f.offset));
            records_hold(c, call(f.name, s, 99, 65536), before, 0, 0, 0);
            // A write returns the whole slot argument and touches 4 bytes.
            const int32_t slot_arg = s + 65536 * 3;
            // For s = 2 the slot argument is 196610: its low 16 bits name slot 2, yet the result
            // must be the full 196610.
            c.eq(call(f.name, slot_arg, 0x12345678, 1), fn(slot_arg, 0x12345678, 1), slot_arg);
            records_hold(c, call(f.name, slot_arg, 0x12345678, 1), before, 1u << s, f.offset,
                         int32_t{0x12345678});
            // A negative flag has non-zero low 16 bits, so it writes. The read on the next line
            // must then give -7 and not its own value argument 0.
            c.eq(call(f.name, s, -7, -1), fn(s, -7, -1), s);
            c.eq(call(f.name, s, 0, 0), fn(s, 0, 0), -7);
        }
    }
}

void unlinked_fields(Ctx& c) {
    // The pattern leaves linked_cond at values other than 1, so this pass shows the plain
    // behaviour. The loop below repeats a write with linked_cond at 1.
    fields32(c, kUnlinked32.data(), kUnlinked32.size());
    // Not broadcast, whatever linked_cond holds.
    for (const Field32& f : kUnlinked32) {
        if (!need(c, f)) continue;
        Records before = patterned(c, 90);
        c.host.set<int16_t>(1, off::linked_cond, 1);
        // The copy gets the same 1 as the record, as two little-endian bytes.
        before[1][off::linked_cond] = 1;
        before[1][off::linked_cond + 1] = 0;
        (c.api.*f.fn)(1, 31, 1);
        // Mask 2u is slot 1 alone: the other three records must keep their pattern although the
        // addressed one is linked.
        records_hold(c, call(f.name, 1, 31, 1) + " through a linked record", before, 2u, f.offset,
                     int32_t{31});
    }
}

// With linked_cond other than 1 a linked field must act just like an unlinked one, so the same
// checks serve for both.
void linked_fields_unlinked(Ctx& c) { fields32(c, kLinked32.data(), kLinked32.size()); }

// The same sequence as fields32, but with 2 bytes stored and a 16-bit result, so both the value
// and the slot argument are cut to their low halves.
void sixteen_bit_fields(Ctx& c) {
    for (std::size_t k = 0; k < std::size(k16); ++k) {
        const Field16& f = k16[k];
        if (!need(c, f)) continue;
        auto fn = c.api.*f.fn;
        for (int s = 0; s < 4; ++s) {
            Records before = patterned(c, static_cast<unsigned>(100 + k * 4 + s));
            c.eq(call(f.name, s, 99, 0), fn(s, 99, 0), c.host.get<int16_t>(s, f.offset));
            c.eq(call(f.name, s, 99, 0x30000), fn(s, 99, 0x30000),
                 c.host.get<int16_t>(s, f.offset));
            // 0x30000 has zero low 16 bits, so the call was a read and no record may have changed.
            records_hold(c, call(f.name, s, 99, 0x30000), before, 0, 0, 0);
            // Low 16 bits of the value are stored; the result is the slot
            // argument's low 16 bits.
            c.eq(call(f.name, s + 65536, 0x12345, 1), fn(s + 65536, 0x12345, 1), s);
            // 0x12345 loses its upper half and 0x2345 is stored. The comparison also shows that
            // the 2 bytes after the field are untouched.
            records_hold(c, call(f.name, s + 65536, 0x12345, 1), before, 1u << s, f.offset,
                         int16_t{0x2345});
            c.eq(call(f.name, s, -1, 2), fn(s, -1, 2), s);
            c.eq(call(f.name, s, 0, 0), fn(s, 0, 0), -1);
            // 0x18000 keeps 0x8000, which reads back as -32768 in a signed 16-bit result.
            c.eq(call(f.name, s, 0x18000, 1), fn(s, 0x18000, 1), s);
            c.eq(call(f.name, s, 0, 0), fn(s, 0, 0), -32768);
        }
    }
}

// The field holds the value plus one, and a read takes the one off again, except that a stored 0
// reads as 0. The steps look at the raw field and at the accessor's result side by side.
void aut_eventsel(Ctx& c) {
    D5813_NEED(c, d2_aut_eventsel);
    auto fn = c.api.d2_aut_eventsel;
    Records before = patterned(c, 7);
    // 65539 is 65536 + 3, so it names slot 3 and the result is 3. The value 5 is stored as 6, and
    // mask 8u below is slot 3 alone.
    c.eq(call("d2_aut_eventsel", 65539, 5, 1), fn(65539, 5, 1), 3);
    records_hold(c, call("d2_aut_eventsel", 65539, 5, 1), before, 8u, off::aut_eventsel,
                 int16_t{6});
    c.eq(call("d2_aut_eventsel", 3, 0, 0), fn(3, 0, 0), 5);
    fn(3, 0, 1);
    c.eq("aut_eventsel stored after writing 0", c.host.get<int16_t>(3, off::aut_eventsel), 1);
    c.eq(call("d2_aut_eventsel", 3, 0, 0) + " after writing 0", fn(3, 0, 0), 0);
    // Writing -1 stores 0, which reads as 0 and not as -1. Through the accessor it looks the same
    // as a written 0, so the raw field is checked too.
    fn(3, -1, 1);
    c.eq("aut_eventsel stored after writing -1", c.host.get<int16_t>(3, off::aut_eventsel), 0);
    c.eq(call("d2_aut_eventsel", 3, 0, 0) + " after writing -1", fn(3, 0, 0), 0);
    c.host.set<int16_t>(2, off::aut_eventsel, 0);
    c.eq(call("d2_aut_eventsel", 2, 0, 0) + " of a zero field", fn(2, 0, 0), 0);
    // Taking one from -32768 wraps in 16 bits to 32767.
    c.host.set<int16_t>(2, off::aut_eventsel, -32768);
    c.eq(call("d2_aut_eventsel", 2, 0, 0) + " of -32768", fn(2, 0, 0), 32767);
    // value + 1 wraps in 16 bits: 32767 stores -32768.
    fn(2, 32767, 1);
    c.eq("aut_eventsel stored after writing 32767", c.host.get<int16_t>(2, off::aut_eventsel),
         -32768);
}

void autodata(Ctx& c) {
    D5813_NEED(c, d2_autodata);
    Records before = patterned(c, 11);
    // Exactly 64 bytes out: the buffer ends at an inaccessible page.
    auto* out = static_cast<unsigned char*>(c.host.array(64));
    c.eq(call("d2_autodata", 2, out, 0), c.api.d2_autodata(2, out, 0), 0);
    c.same_bytes("buffer after d2_autodata(2, buffer, 0)", out, c.host.record(2) + off::autodata,
                 64);
    // A read fills the caller's buffer and must leave all four records as they were.
    records_hold(c, call("d2_autodata", 2, out, 0), before, 0, 0, 0);
    auto* in = static_cast<unsigned char*>(c.host.array(64));
    // The bytes run from 1 to 190 in steps of 3, so they are all different and non-zero, and a
    // shifted or short copy cannot match.
    for (int i = 0; i < 64; ++i) in[i] = static_cast<unsigned char>(i * 3 + 1);
    c.eq(call("d2_autodata", 1, in, 1), c.api.d2_autodata(1, in, 1), 0);
    // The 64 bytes go into the copy here, which is why the check below passes mask 0. Only slot
    // 1's copy changes, so a write that reached another record would fail.
    for (int i = 0; i < 64; ++i) before[1][off::autodata + i] = in[i];
    records_hold(c, call("d2_autodata", 1, in, 1), before, 0, 0, 0);
    // The flag's low 16 bits are zero, so this reads slot 1 back into the buffer that held slot
    // 2's bytes until now.
    c.eq(call("d2_autodata", 1, in, 65536) + " reads", c.api.d2_autodata(1, out, 65536), 0);
    c.same_bytes("buffer after d2_autodata(1, buffer, 65536)", out, in, 64);
}

// --- linked broadcast ---------------------------------------------------------

void broadcast(Ctx& c) {
    // Each field goes through three set-ups, each starting from a fresh pattern: the addressed
    // record linked, the addressed record with another value, and a different record linked.
    for (const Field32& f : kLinked32) {
        if (!need(c, f)) continue;
        auto fn = c.api.*f.fn;
        // linked_cond 1 in the addressed record: all four records.
        Records before = patterned(c, 21);
        c.host.set<int16_t>(2, off::linked_cond, 1);
        before[2][off::linked_cond] = 1;
        before[2][off::linked_cond + 1] = 0;
        c.eq(call(f.name, 2, 500, 1), fn(2, 500, 1), 2);
        // Mask 15u is all four slots: the 500 must arrive in every record, at the same offset.
        records_hold(c, call(f.name, 2, 500, 1) + " with linked_cond 1", before, 15u, f.offset,
                     int32_t{500});
        // Reads stay with the addressed record.
        c.host.set<int32_t>(3, f.offset, 808);
        c.eq(call(f.name, 3, 0, 0), fn(3, 0, 0), 808);
        c.eq(call(f.name, 1, 0, 0), fn(1, 0, 0), 500);
        // Any other linked_cond: this record alone.
        for (int16_t other : {int16_t{2}, int16_t{-1}, int16_t{257}}) {
            before = patterned(c, 22);
            c.host.set<int16_t>(2, off::linked_cond, other);
            std::memcpy(before[2].data() + off::linked_cond, &other, 2);
            fn(2, 600, 1);
            records_hold(c, call(f.name, 2, 600, 1) + " with linked_cond " + std::to_string(other),
                         before, 4u, f.offset, int32_t{600});
        }
        // Only the addressed record's linked_cond decides.
        before = patterned(c, 23);
        // Slot 0 is linked and slot 1 is not. The write to slot 1 must stay there, and the one to
        // slot 0 must reach all four.
        c.host.set<int16_t>(0, off::linked_cond, 1);
        before[0][off::linked_cond] = 1;
        before[0][off::linked_cond + 1] = 0;
        fn(1, 700, 1);
        records_hold(c, call(f.name, 1, 700, 1) + " with slot 0 linked", before, 2u, f.offset,
                     int32_t{700});
        fn(0, 701, 1);
        // The copy does not hold the 700 just written to slot 1, but mask 15u puts 701 in every
        // slot, so it is still the right one to compare with.
        records_hold(c, call(f.name, 0, 701, 1) + " with slot 0 linked", before, 15u, f.offset,
                     int32_t{701});
    }
}

// --- common-block accessors ---------------------------------------------------

void tunit_and_current(Ctx& c) {
    // The calls build on each other, since each read expects the value of the last write. A write
    // returns its flag argument and not the value: d2_tunit(4, 5) stores 4 and returns 5.
    const Api& a = c.api;
    D5813_NEED(c, d2_tunit);
    D5813_NEED(c, d2_dw_current);
    c.eq(call("d2_tunit", 4, 5), a.d2_tunit(4, 5), 5);
    c.eq(call("d2_tunit", 9, 0), a.d2_tunit(9, 0), 4);
    c.eq(call("d2_tunit", 0x12345, 1), a.d2_tunit(0x12345, 1), 1);
    // 0x12345 was written, and its low 16 bits are what reads back.
    c.eq(call("d2_tunit", 0, 0), a.d2_tunit(0, 0), 0x2345);
    c.eq(call("d2_dw_current", 3, 1), a.d2_dw_current(3, 1), 1);
    c.eq(call("d2_dw_current", 0, 0), a.d2_dw_current(0, 0), 3);
    c.eq(call("d2_dw_current", 7, 65536), a.d2_dw_current(7, 65536), 3);
    // 0x10002 keeps its low 16 bits, so the current slot becomes 2, while the flag -1 comes back
    // as the result.
    c.eq(call("d2_dw_current", 0x10002, -1), a.d2_dw_current(0x10002, -1), -1);
    c.eq(call("d2_dw_current", 0, 0), a.d2_dw_current(0, 0), 2);
}

void tunit_in_view_modes(Ctx& c) {
    if (!c.api.d2_view_mode) {
        c.skip("view_mode can be set only through d2_view_mode, an addition of DATA5813");
        return;
    }
    const Api& a = c.api;
    D5813_NEED(c, d2_tunit);
    // The 6 is written before the modes change. Modes 2 and 3 must hide it from a read without
    // clearing it, which the second loop shows by reading 6 again.
    a.d2_tunit(6, 1);
    for (int mode : {2, 3}) {
        a.d2_view_mode(mode, 1);
        c.eq(call("d2_tunit", 0, 0) + " with view_mode " + std::to_string(mode), a.d2_tunit(0, 0),
             0);
    }
    for (int mode : {0, 1, 4, -2}) {
        a.d2_view_mode(mode, 1);
        c.eq(call("d2_tunit", 0, 0) + " with view_mode " + std::to_string(mode), a.d2_tunit(0, 0),
             6);
    }
    // A write does not look at view_mode.
    a.d2_view_mode(3, 1);
    a.d2_tunit(8, 1);
    // A read in mode 3 gives 0 whatever is stored, so the mode goes back to 1 to make the 8
    // visible.
    a.d2_view_mode(1, 1);
    c.eq(call("d2_tunit", 0, 0) + " after a write in view_mode 3", a.d2_tunit(0, 0), 8);
}

// No pattern is filled in here: the case relies on records that are zero when it starts. The value
// argument 5 must not come back from a read.
void zero_record_reads_zero(Ctx& c) {
    for (const std::vector<Field32>* table : {&kUnlinked32, &kLinked32}) {
        for (const Field32& f : *table) {
            if (need(c, f)) c.eq(call(f.name, 1, 5, 0), (c.api.*f.fn)(1, 5, 0), 0);
        }
    }
    for (const Field16& f : k16) {
        if (need(c, f)) c.eq(call(f.name, 1, 5, 0), (c.api.*f.fn)(1, 5, 0), 0);
    }
}

// --- where the literal behaviour faults -------------------------------------

void empty_slot_accessors(Ctx& c) {
    D5813_NEED(c, d_SetAddr5813);
    // This empties slot 1, but the host still has the memory of its old record, which is patterned
    // next and must come through unchanged.
    c.api.d_SetAddr5813(1, nullptr, nullptr, nullptr);
    Records before = patterned(c, 31);
    // Literally the fields are read and written through the null record
    // (or the entry read outside the table): a fault.
    const Ctx::LiteralFault literal(c, "fields of an empty slot's null record read and written");
    // Slot 1 is the emptied one; 4 and -1 lie outside the table of four. Reads and writes alike
    // must return 0, so a write does not echo its slot argument here.
    for (int slot : {1, 4, -1}) {
        for (const std::vector<Field32>* table : {&kUnlinked32, &kLinked32}) {
            for (const Field32& f : *table) {
                if (!need(c, f)) continue;
                c.eq(call(f.name, slot, 5, 0), (c.api.*f.fn)(slot, 5, 0), 0);
                c.eq(call(f.name, slot, 5, 1), (c.api.*f.fn)(slot, 5, 1), 0);
            }
        }
        for (const Field16& f : k16) {
            if (!need(c, f)) continue;
            c.eq(call(f.name, slot, 5, 0), (c.api.*f.fn)(slot, 5, 0), 0);
            c.eq(call(f.name, slot, 5, 1), (c.api.*f.fn)(slot, 5, 1), 0);
        }
        // These two are tested with a plain if, so that a library without one of them still has
        // its other accessors checked.
        if (c.api.d2_aut_eventsel)
            c.eq(call("d2_aut_eventsel", slot, 5, 1), c.api.d2_aut_eventsel(slot, 5, 1), 0);
        if (c.api.d2_autodata) {
            unsigned char buffer[64] = {};
            c.eq(call("d2_autodata", slot, buffer, 1), c.api.d2_autodata(slot, buffer, 1), 0);
        }
    }
    records_hold(c, "accessors on empty slots and slots outside 0 to 3", before, 0, 0, 0);
}

void broadcast_skips_empty_slots(Ctx& c) {
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d2_mn_smpres);
    // Slot 3 is emptied and slot 0 linked, so the broadcast meets the empty slot after three that
    // it can write.
    c.api.d_SetAddr5813(3, nullptr, nullptr, nullptr);
    Records before = patterned(c, 41);
    c.host.set<int16_t>(0, off::linked_cond, 1);
    before[0][off::linked_cond] = 1;
    before[0][off::linked_cond + 1] = 0;
    {
        const Ctx::LiteralFault literal(c, "the broadcast writes slot 3's null record");
        c.eq(call("d2_mn_smpres", 0, 250, 1), c.api.d2_mn_smpres(0, 250, 1), 0);
    }
    // Mask 7u is slots 0 to 2. The old record of slot 3 must keep its pattern.
    records_hold(c, call("d2_mn_smpres", 0, 250, 1) + " with slot 3 empty", before, 7u,
                 off::mn_smpres, int32_t{250});
}

void autodata_null_buffer(Ctx& c) {
    D5813_NEED(c, d2_autodata);
    // Both directions must return 0, the same result as a real transfer, and the write must leave
    // slot 0's 64 bytes alone.
    Records before = patterned(c, 51);
    {
        const Ctx::LiteralFault literal(c, "64 bytes copied to or from the null buffer");
        c.eq(call("d2_autodata", 0, nullptr, 0), c.api.d2_autodata(0, nullptr, 0), 0);
        c.eq(call("d2_autodata", 0, nullptr, 1), c.api.d2_autodata(0, nullptr, 1), 0);
    }
    records_hold(c, "d2_autodata with a null buffer", before, 0, 0, 0);
}

}  // namespace

// The third member is a text only for the cases that build a LiteralFault, where it says what the
// literal behaviour does instead. It is null for the rest.
void add_accessor_cases(std::vector<Case>& cases) {
    const char* f = "accessors";
    cases.push_back({f, "32-bit fields: offsets, results and the 4 bytes a write touches", nullptr,
                     false, unlinked_fields});
    cases.push_back(
        {f, "linked fields through an unlinked record", nullptr, false, linked_fields_unlinked});
    cases.push_back({f, "16-bit fields: low 16 bits stored, 16-bit results", nullptr, false,
                     sixteen_bit_fields});
    cases.push_back(
        {f, "d2_aut_eventsel stores the selection plus one", nullptr, false, aut_eventsel});
    cases.push_back({f, "d2_autodata moves exactly 64 bytes either way", nullptr, false, autodata});
    cases.push_back({f, "linked writes broadcast by the addressed record's linked_cond", nullptr,
                     false, broadcast});
    cases.push_back({f, "d2_tunit and d2_dw_current", nullptr, false, tunit_and_current});
    cases.push_back(
        {f, "d2_tunit reads 0 in view modes 2 and 3", nullptr, false, tunit_in_view_modes});
    cases.push_back(
        {f, "a zeroed record reads 0 everywhere", nullptr, false, zero_record_reads_zero});
    cases.push_back({f, "accessors on an empty slot or one outside 0 to 3 do nothing",
                     "an empty slot's null record is read and written", false,
                     empty_slot_accessors});
    cases.push_back({f, "a broadcast skips empty slots",
                     "a broadcast writes through an empty slot's null record", false,
                     broadcast_skips_empty_slots});
    cases.push_back({f, "d2_autodata with a null buffer does nothing",
                     "64 bytes copied through a null buffer", false, autodata_null_buffer});
}

}  // namespace d5813_conform
