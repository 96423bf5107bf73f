// Registration, the address functions and the state of a freshly loaded
// library.
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalogue/families.h"

namespace d5813_conform {
namespace {

using AddressFn = void* (D5813_CONFORM_CALL* Api::*)(i32);

// Ties an address function to the place in the record it must return, so the loops below can check
// all rows by one rule: record address plus offset for a filled slot, null or the bare offset for
// an empty one.
struct Block {
    const char* name;
    // Points to a member of Api rather than to a function, so the table can be constant:
    // c.api.*b.fn fetches the function pointer from the library under test when a case runs.
    AddressFn fn;
    // Counted in bytes from the start of the record; 0 for d_comdata, which returns the record
    // itself.
    std::size_t offset;
};

// A row added here is picked up by need_blocks and by each case that loops over the blocks.
// d_logdata and d_lindata have no row because they return the array addresses given at
// registration, not a place inside the record.
const Block kBlocks[] = {
    {"d_comdata", &Api::d_comdata, 0},
    {"d_wlninfo", &Api::d_wlninfo, off::wlninfo},
    {"d_com_waveari", &Api::d_com_waveari, off::com_waveari},
    {"d_att1", &Api::d_att1, off::att1},
    {"d_att2", &Api::d_att2, off::att2},
    {"d_errinfo", &Api::d_errinfo, off::errinfo},
    {"d_eventtbl", &Api::d_eventtbl, off::eventtbl},
    {"d_autozoom", &Api::d_autozoom, off::autozoom},
};

// The literal address of a block of an empty slot: its offset from the
// null record.
const void* offset_from_null(const Block& b) {
    // The offset goes through an integer because adding to a null pointer is undefined in C++. For
    // d_comdata the offset is 0, so this result is itself null and the two accepted answers are
    // the same.
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(b.offset));
}

// Cases that loop over kBlocks call this first and return on false, since the loops then call
// through each pointer without a check of their own. It stops at the first function that is
// absent.
bool need_blocks(Ctx& c) {
    for (const Block& b : kBlocks) {
        if (!c.has(reinterpret_cast<const void*>(c.api.*b.fn), b.name)) return false;
    }
    return true;
}

// The 32-bit value an address leaves in a record's 4-byte field.
uint32_t low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// --- state at load ---------------------------------------------------------

void common_block_zero_at_load(Ctx& c) {
    // Nothing may be stored before these checks, so every accessor here is called with 0 as its
    // last argument, which reads; a 1 there would store, as in ini_commem_keeps_the_block.
    const Api& a = c.api;
    D5813_NEED(c, d_ini_commem);
    c.eq("d_ini_commem()", a.d_ini_commem(), 0);
    // The second call shows that the result does not depend on being the first one.
    c.eq("d_ini_commem() again", a.d_ini_commem(), 0);
    // Only the first element spells out std::pair; it fixes the element type for the braces that
    // follow, so all four functions must share one signature.
    for (auto [name, fn] : {std::pair{"dg_cdSelectGraph", a.dg_cdSelectGraph},
                            {"dg_saSelectGraph", a.dg_saSelectGraph},
                            {"dg_cdSelectAprox", a.dg_cdSelectAprox},
                            {"dg_cdSelectWavelenNo", a.dg_cdSelectWavelenNo}}) {
        // The 7 has to be ignored because the second argument is 0: a function that stored or
        // echoed it would return 7 instead of 0. An absent function is passed over and the loop
        // goes on.
        if (c.has(reinterpret_cast<const void*>(fn), name)) c.eq(call(name, 7, 0), fn(7, 0), 0);
    }
    D5813_NEED(c, d2_dw_current);
    D5813_NEED(c, d2_tunit);
    c.eq(call("d2_dw_current", 2, 0), a.d2_dw_current(2, 0), 0);
    c.eq(call("d2_tunit", 2, 0), a.d2_tunit(2, 0), 0);
    D5813_NEED(c, dg_cdCursolPositionW);
    D5813_NEED(c, dg_cdCursolPositionP);
    c.same_bits(call("dg_cdCursolPositionW", 1550.0, 0), a.dg_cdCursolPositionW(1550.0, 0), 0.0);
    // The axis position of 0 nm: (0 - 1300) x 1.25, cut toward zero.
    c.eq(call("dg_cdCursolPositionP", 3, 0), a.dg_cdCursolPositionP(3, 0), -1625);
    D5813_NEED(c, dg_cdMaxMin);
    // Both start at 9.0, so the zeros expected below can only come from the call. The delays and
    // the graph scale outputs are preset to non-zero values for the same reason.
    double max = 9.0, min = 9.0;
    a.dg_cdMaxMin(&max, &min, 0);
    c.same_bits("dg_cdMaxMin(&max, &min, 0): max", max, 0.0);
    c.same_bits("dg_cdMaxMin(&max, &min, 0): min", min, 0.0);
    D5813_NEED(c, dg_cdGetDelay);
    double delays[4] = {1, 1, 1, 1};
    a.dg_cdGetDelay(delays, 0);
    for (int i = 0; i < 4; ++i) c.same_bits(call("dg_cdGetDelay: delay", i), delays[i], 0.0);
    D5813_NEED(c, dg_cdWdmZeroBun);
    D5813_NEED(c, dg_cdWdmSouBun);
    c.same_bits(call("dg_cdWdmZeroBun", 5.0, 0), a.dg_cdWdmZeroBun(5.0, 0), 0.0);
    c.same_bits(call("dg_cdWdmSouBun", 5.0, 0), a.dg_cdWdmSouBun(5.0, 0), 0.0);
    D5813_NEED(c, dg_cdGraphData);
    double* graph = nullptr;
    a.dg_cdGraphData(&graph);
    // The comparison below reads through this pointer, so a null one ends the case here.
    if (!c.holds("dg_cdGraphData(&p)", graph != nullptr, "an address", "null")) return;
    // Sized for the larger of the two blocks compared with it whole: graph_data takes 451 * 8 =
    // 3608 bytes of it, sa_matrix all 3632. The mixed event table is longer and is compared in
    // pieces of this size.
    static const unsigned char zeros[3632] = {};
    c.same_bytes("graph_data at load", graph, zeros, 451 * sizeof(double));
    D5813_NEED(c, dg_saMatrixData);
    c.same_bytes("sa_matrix at load", a.dg_saMatrixData(), zeros, 3632);
    D5813_NEED(c, d_mixeventtable);
    D5813_NEED(c, d2_Mixeventnum);
    c.eq("d2_Mixeventnum()", a.d2_Mixeventnum(), 0);
    const auto* mix = static_cast<const unsigned char*>(a.d_mixeventtable());
    // The table spans 2 + 6 * 32768 = 196610 bytes, which makes 54 full pieces of 3632 bytes and a
    // last one of 482. std::min cuts that last piece so that nothing past the end of the table is
    // read.
    for (std::size_t at = 0; at < 2 + 6 * 32768; at += sizeof zeros) {
        const std::size_t n = std::min(sizeof zeros, 2 + 6 * 32768 - at);
        if (!c.same_bytes(call("mixed event table at load, from byte", at), mix + at, zeros, n))
            return;
    }
}

// The library's additions that identify it: the mixed event table under a
// name of its own, and the version number.
void table_name_and_version(Ctx& c) {
    D5813_NEED(c, d_mixeventtable_named);
    D5813_NEED(c, d_mixeventtable);
    c.same_address("d_mixeventtable() under _d_mixeventtable@0", c.api.d_mixeventtable_named(),
                   c.api.d_mixeventtable());
    D5813_NEED(c, d5813_version);
    const int32_t v = c.api.d5813_version();
    // Checks the form of the number and not a particular release: 1.2.3 gives 10203, and the
    // bounds admit 1.0.0 up to 99.99.99.
    c.holds("d5813_version()", v >= 10000 && v <= 999999, "MAJOR * 10000 + MINOR * 100 + PATCH",
            format_value(v));
}

void search_areas_zero_at_load(Ctx& c) {
    D5813_NEED(c, d_autowork);
    // Before d_ini_commem and without any record.
    static const unsigned char zeros[1032] = {};
    // Areas 0 to 203 are fetched one at a time through d_autowork, with 1032 bytes compared in
    // each. The address is tested for null first because the comparison reads through it, and the
    // first failure ends the case.
    for (int area = 0; area < 204; ++area) {
        void* w = c.api.d_autowork(area);
        if (!c.holds(call("d_autowork", area), w != nullptr, "an address", "null")) return;
        if (!c.same_bytes(call("search work area", area), w, zeros, sizeof zeros)) return;
    }
}

void graph_scale_before_any_range(Ctx& c) {
    D5813_NEED(c, d_ini_commem);
    D5813_NEED(c, dg_cdCalcGraphScale);
    // No range has been stored at this point, so max and min are both still 0.0, as
    // common_block_zero_at_load reads them through dg_cdMaxMin. The case therefore covers a range
    // of no width, for which the step must come out as 1 and not 0.
    c.api.d_ini_commem();
    double step = 7, lower = 7;
    c.api.dg_cdCalcGraphScale(&step, &lower);
    c.same_bits("dg_cdCalcGraphScale(&step, &lower): step", step, 1.0);
    c.same_bits("dg_cdCalcGraphScale(&step, &lower): lower", lower, -2.5);
}

void slots_empty_at_load(Ctx& c) {
    if (!need_blocks(c)) return;
    c.api.d_ini_commem();
    for (int s = 0; s < 4; ++s) {
        for (const Block& b : kBlocks) {
            // No slot has been registered yet, so null is the expected answer; the bare offset is
            // what a library gives that adds the offset without testing the record.
            c.address_or_literal(call(b.name, s), (c.api.*b.fn)(s), nullptr, offset_from_null(b));
        }
    }
}

// --- registration and addresses --------------------------------------------

void registration(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d_comdata);
    D5813_NEED(c, d_logdata);
    D5813_NEED(c, d_lindata);
    std::vector<unsigned char> log(64), lin(64);
    for (int s = 0; s < 4; ++s) {
        c.host.fill_pattern(s, 1);
        // Taken after the pattern is written and before the slot is registered, so it holds
        // exactly the bytes that registration has to leave alone.
        std::vector<unsigned char> before(c.host.record(s), c.host.record(s) + kRecordBytes);
        void* r = c.host.record(s);
        c.same_address(call("d_SetAddr5813", s, r, log.data(), lin.data()),
                       a.d_SetAddr5813(s, r, log.data(), lin.data()), r);
        c.same_address(call("d_comdata", s), a.d_comdata(s), r);
        c.same_address(call("d_logdata", s), a.d_logdata(s), log.data());
        c.same_address(call("d_lindata", s), a.d_lindata(s), lin.data());
        c.eq(call("logdata field of slot", s), c.host.get<uint32_t>(s, off::logdata),
             low32(log.data()));
        c.eq(call("lindata field of slot", s), c.host.get<uint32_t>(s, off::lindata),
             low32(lin.data()));
        // Nothing else of the record: linked_cond and the fields keep the
        // host's bytes.
        for (std::size_t i = off::logdata; i < off::lindata + 4; ++i)
            before[i] = c.host.record(s)[i];
        // The bytes from logdata through lindata were copied from the live record into the
        // snapshot just above, having been checked on their own, so a difference found here lies
        // in some other field.
        c.same_bytes(call("record of slot", s) + " after registration", c.host.record(s),
                     before.data(), kRecordBytes);
    }
    // On 64-bit builds array addresses above 4 GiB come back whole, though
    // the record's fields hold only their low halves. The library keeps
    // these addresses and never reads through them.
    if (sizeof(void*) == 8) {
        // The plain if leaves this branch unexecuted on 32-bit builds, but it is still compiled
        // there; taking uint64_t and narrowing to uintptr_t lets the wide constants pass through
        // the cast.
        const auto high = [](uint64_t v) {
            return reinterpret_cast<void*>(static_cast<uintptr_t>(v));
        };
        // The upper half is non-zero on purpose. The 4-byte field keeps only 0x56789ab0 of this
        // address, so a library that rebuilt it from the field would return that value and fail
        // the comparison.
        void* hlog = high(0x0000123456789ab0ull);
        void* hlin = high(0x00000fedcba98760ull);
        a.d_SetAddr5813(2, c.host.record(2), hlog, hlin);
        c.same_address(call("d_logdata", 2) + " of an array above 4 GiB", a.d_logdata(2), hlog);
        c.same_address(call("d_lindata", 2) + " of an array above 4 GiB", a.d_lindata(2), hlin);
        c.eq("logdata field of an array above 4 GiB", c.host.get<uint32_t>(2, off::logdata),
             low32(hlog));
    }
}

void address_functions(Ctx& c) {
    if (!need_blocks(c)) return;
    for (int s = 0; s < 4; ++s) {
        // The case registers nothing itself: it relies on slot s already holding host record s,
        // which is also the address expected below.
        c.host.fill_pattern(s, 2);
        for (const Block& b : kBlocks) {
            c.same_address(call(b.name, s), (c.api.*b.fn)(s), c.host.record(s) + b.offset);
        }
    }
    // Only the low 16 bits of the slot count.
    for (const Block& b : kBlocks) {
        // 65538 is 65536 + 2, so its low 16 bits are 2 and the answer must lie in the record of
        // slot 2.
        c.same_address(call(b.name, 65538), (c.api.*b.fn)(65538), c.host.record(2) + b.offset);
    }
}

void one_record_in_two_slots(Ctx& c) {
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d2_mark_ast);
    void* r = c.host.record(0);
    // Slot 1 now leads to record 0, which slot 0 still holds. The value stored through slot 1 must
    // then appear both in the record's bytes and when read through slot 0, which rules out a copy
    // kept per slot.
    c.api.d_SetAddr5813(1, r, nullptr, nullptr);
    c.api.d2_mark_ast(1, 4242, 1);
    c.eq("mark_ast of the record after d2_mark_ast(1, 4242, 1)",
         c.host.get<int32_t>(0, off::mark_ast), 4242);
    c.eq(call("d2_mark_ast", 0, 0, 0), c.api.d2_mark_ast(0, 0, 0), 4242);
}

void registering_again(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d2_mark_ast);
    D5813_NEED(c, d_logdata);
    // Four separate arrays, so that an address read back tells which of the two registrations it
    // came from.
    unsigned char log1[8], lin1[8], log2[8], lin2[8];
    void* r = c.host.record(1);
    void* r2 = c.host.record(3);
    a.d_SetAddr5813(1, r, log1, lin1);
    a.d_SetAddr5813(1, r2, log2, lin2);
    a.d2_mark_ast(1, 77, 1);
    c.eq("mark_ast of the new record", c.host.get<int32_t>(3, off::mark_ast), 77);
    // The store must reach only the record now in slot 1. The 0 expected here relies on mark_ast
    // of record 1 being zero when the case starts.
    c.eq("mark_ast of the old record", c.host.get<int32_t>(1, off::mark_ast), 0);
    c.same_address(call("d_logdata", 1), a.d_logdata(1), log2);
    // Replacing a record must not touch the one that leaves the slot: its fields still name the
    // arrays of its own registration.
    c.eq("logdata field of the old record", c.host.get<uint32_t>(1, off::logdata), low32(log1));
    c.eq("lindata field of the old record", c.host.get<uint32_t>(1, off::lindata), low32(lin1));
    // Null array addresses are stored as they are.
    a.d_SetAddr5813(2, c.host.record(2), nullptr, nullptr);
    c.eq("logdata field after a null log address", c.host.get<uint32_t>(2, off::logdata), 0);
    c.same_address(call("d_lindata", 2), a.d_lindata(2), nullptr);
}

// The record's fields name the arrays of its latest registration, and so
// does every slot that holds the record (on 64-bit builds, the full
// addresses too).
void arrays_of_a_shared_record(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d_logdata);
    D5813_NEED(c, d_lindata);
    unsigned char log1[8], lin1[8], log2[8], lin2[8];
    void* r = c.host.record(2);
    a.d_SetAddr5813(0, r, log1, lin1);
    a.d_SetAddr5813(3, r, log2, lin2);
    // Slot 0 is the telling one: it was registered with log1 and lin1, yet must report log2 and
    // lin2, because registering the same record through slot 3 changed the arrays for both slots.
    for (int slot : {0, 3}) {
        c.same_address(call("d_logdata", slot), a.d_logdata(slot), log2);
        c.same_address(call("d_lindata", slot), a.d_lindata(slot), lin2);
    }
}

// A host may pass its record as an array too: the slot table compares
// records with records only, never with the arrays it keeps.
void record_as_its_own_array(Ctx& c) {
    const Api& a = c.api;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d_logdata);
    D5813_NEED(c, d_lindata);
    unsigned char lin[8];
    void* r = c.host.record(0);
    // Empties slot 0 first, so that the next call registers r into an empty slot instead of
    // replacing the same record.
    a.d_SetAddr5813(0, nullptr, nullptr, nullptr);
    c.same_address(call("d_SetAddr5813", 0, r, r, lin), a.d_SetAddr5813(0, r, r, lin), r);
    c.same_address(call("d_logdata", 0), a.d_logdata(0), r);
    c.same_address(call("d_lindata", 0), a.d_lindata(0), lin);
    c.same_address(call("d_SetAddr5813", 1, r, r, lin), a.d_SetAddr5813(1, r, r, lin), r);
    // Slot 0 is checked again because the registration in slot 1 met r there both as a record and
    // as an array address, and neither entry may be disturbed by it.
    for (int slot : {0, 1}) {
        c.same_address(call("d_logdata", slot), a.d_logdata(slot), r);
        c.same_address(call("d_lindata", slot), a.d_lindata(slot), lin);
    }
}

void ini_commem_keeps_the_block(Ctx& c) {
    D5813_NEED(c, d_ini_commem);
    D5813_NEED(c, d2_dw_current);
    D5813_NEED(c, dg_cdCursolPositionW);
    // Both stored values are non-zero, so a d_ini_commem that cleared the block would show as 0
    // and 0.0 in the reads below.
    c.api.d2_dw_current(3, 1);
    c.api.dg_cdCursolPositionW(1550.0, 1);
    c.eq("d_ini_commem()", c.api.d_ini_commem(), 0);
    c.eq(call("d2_dw_current", 0, 0), c.api.d2_dw_current(0, 0), 3);
    c.same_bits(call("dg_cdCursolPositionW", 0.0, 0), c.api.dg_cdCursolPositionW(0.0, 0), 1550.0);
}

void logdata_reads_the_record_field(Ctx& c) {
    if (sizeof(void*) != 4) {
        c.skip("on 64-bit builds the 4-byte field cannot hold an address");
        return;
    }
    D5813_NEED(c, d_logdata);
    D5813_NEED(c, d_lindata);
    // The host writes the fields directly, without d_SetAddr5813, so a library that answered from
    // addresses remembered at registration would not return these values. They are only compared
    // as numbers, never followed as pointers.
    c.host.set<uint32_t>(0, off::logdata, 0x1234560u);
    c.host.set<uint32_t>(0, off::lindata, 0x2345670u);
    c.eq(call("d_logdata", 0), low32(c.api.d_logdata(0)), 0x1234560);
    c.eq(call("d_lindata", 0), low32(c.api.d_lindata(0)), 0x2345670);
}

// --- where the literal behaviour faults -------------------------------------

void null_record_empties_the_slot(Ctx& c) {
    if (!need_blocks(c)) return;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d_logdata);
    unsigned char log[8];
    {
        // The braces limit this object to the registering call. The address functions below only
        // add an offset and need no such cover, while d_logdata, which reads a field of the
        // record, gets an object with its own text further down.
        const Ctx::LiteralFault literal(c, "logdata and lindata written into the null record");
        c.same_address(call("d_SetAddr5813", 1, nullptr, log, log),
                       c.api.d_SetAddr5813(1, nullptr, log, log), nullptr);
    }
    // Slot 1 held a record until now; it must answer like a slot that was never registered, with
    // the same two answers accepted as in slots_empty_at_load.
    for (const Block& b : kBlocks) {
        c.address_or_literal(call(b.name, 1), (c.api.*b.fn)(1), nullptr, offset_from_null(b));
    }
    const Ctx::LiteralFault literal(c, "logdata read from the null record");
    c.same_address(call("d_logdata", 1), c.api.d_logdata(1), nullptr);
}

void slots_outside_the_table(Ctx& c) {
    if (!need_blocks(c)) return;
    D5813_NEED(c, d_SetAddr5813);
    D5813_NEED(c, d_logdata);
    // Literally the slot's entry lies outside the table: the write may
    // fault; read back, it holds the record just given, or (where something
    // else overwrote it or nothing was stored) a null record to offset from.
    // The record given gets null logdata and lindata.
    unsigned char* record = c.host.record(0);
    std::vector<unsigned char> before(record, record + kRecordBytes);
    const Ctx::LiteralFault literal(c, "slot table entries outside its four read and written");
    // 4 and 5 lie just past the last slot and -1 just before the first; 32767 and -32768 are the
    // ends of the signed 16-bit range, since only the low 16 bits of a slot count.
    for (int slot : {4, 5, -1, 32767, -32768}) {
        const void* r = c.api.d_SetAddr5813(slot, record, nullptr, nullptr);
        c.address_or_literal(call("d_SetAddr5813", slot, record, nullptr, nullptr), r, nullptr,
                             record);
        for (const Block& b : kBlocks) {
            const void* got = (c.api.*b.fn)(slot);
            // Null is the expected answer. The literal alternative has two forms: an offset from
            // the record, if the entry outside the table kept it, or from null, if it did not.
            c.literal(call(b.name, slot), got == nullptr,
                      got == record + b.offset || got == offset_from_null(b), format_value(nullptr),
                      format_value(record + b.offset) + " or " + format_value(offset_from_null(b)),
                      format_value(got));
        }
        // Literally the record's logdata, just written null, or a fault.
        c.same_address(call("d_logdata", slot), c.api.d_logdata(slot), nullptr);
    }
    // Starts from the snapshot and clears the two adjacent 4-byte fields, which gives the record
    // as it looks after a literal registration with null arrays. The comparison comes after the
    // loop and so covers all five slots at once.
    std::vector<unsigned char> literal_after = before;
    std::memset(literal_after.data() + off::logdata, 0, 8);
    c.literal("record passed with slots outside the table",
              std::memcmp(record, before.data(), kRecordBytes) == 0,
              std::memcmp(record, literal_after.data(), kRecordBytes) == 0, "unchanged",
              "logdata and lindata null, the rest unchanged", "other bytes");
}

}  // namespace

// These cases expect state that nothing has written to and slots that are still empty, whereas the
// frame cases count on records already being registered. The third field describes the literal
// behaviour a case also accepts and is null where there is a single right answer.
void add_load_cases(std::vector<Case>& cases) {
    cases.push_back({"load", "common block and graph state are zero at load", nullptr, true,
                     common_block_zero_at_load});
    cases.push_back({"load", "search work areas are zero at load, before d_ini_commem", nullptr,
                     true, search_areas_zero_at_load});
    cases.push_back({"load", "graph scale before any data range: step 1, lower bound -2.5", nullptr,
                     true, graph_scale_before_any_range});
    cases.push_back({"load", "address functions of empty slots give null",
                     "an empty slot is offset from a null record", true, slots_empty_at_load});
}

void add_frame_cases(std::vector<Case>& cases) {
    cases.push_back({"frame", "registration stores the record and writes logdata and lindata only",
                     nullptr, false, registration});
    cases.push_back({"frame", "address functions add the block offsets to the record", nullptr,
                     false, address_functions});
    cases.push_back(
        {"frame", "one record registered in two slots", nullptr, false, one_record_in_two_slots});
    cases.push_back({"frame", "registering a slot again replaces its record", nullptr, false,
                     registering_again});
    cases.push_back({"frame", "a record in two slots names its latest arrays in both", nullptr,
                     false, arrays_of_a_shared_record});
    cases.push_back({"frame", "a record registered as its own log array", nullptr, false,
                     record_as_its_own_array});
    cases.push_back({"frame", "d_ini_commem returns 0 and keeps the common block", nullptr, false,
                     ini_commem_keeps_the_block});
    cases.push_back({"frame", "d_logdata and d_lindata read the record's fields", nullptr, false,
                     logdata_reads_the_record_field});
    // The third field is filled here and for the slots outside 0 to 3, the two frame cases that
    // use LiteralFault and accept a literal result next to the expected one.
    cases.push_back({"frame", "a null record empties the slot",
                     "registration writes logdata and lindata into a null record", false,
                     null_record_empties_the_slot});
    cases.push_back({"frame", "the table's own name and the version number", nullptr, false,
                     table_name_and_version});
    cases.push_back({"frame", "slots outside 0 to 3 are ignored",
                     "slot table indexed outside its four entries", false,
                     slots_outside_the_table});
}

}  // namespace d5813_conform
