// What the argument roles and the field column cannot say: the addresses
// the library must hand out, the blocks a host walks through them, the
// records registration writes, and the state of the common block a call
// changes. An export without a row here is still checked for faults and
// for record bytes its roles do not allow it to write.
#include <cstddef>
#include <cstring>
#include <iterator>

#include "data5813.h"
#include "dispatch.h"
#include "extract_model.h"
#include "host.h"

namespace d5813_fuzz {

namespace {

constexpr std::size_t kAreaBytes = 4 * D5813_SEARCH_AREA_WORDS;
constexpr std::size_t kAutodata = offsetof(d5813_trace_record, autodata);

// A record block's address: the registered record plus the block's offset.
template <std::size_t Offset>
void record_block(const Call& c) {
    const std::byte* record = host().slot_record(c.arg[0].i);
    check(c.result.p == (record ? record + Offset : nullptr), "record block address");
}

// A data array's address: what the record's 4-byte field holds now, with the
// registered high half while the field still holds the registered low half.
template <void* Registration::*Kept, std::size_t Offset>
void data_array(const Call& c) {
    const int s = slot_index(c.arg[0].i);
    if (s < 0 || !host().registered(s).record) {
        check(c.result.p == nullptr, "no data array for an empty or invalid slot");
        return;
    }
    const uint32_t held = read_at<uint32_t>(host().registered(s).record, Offset);
    void* kept = host().registered(s).*Kept;
    const void* want = low32(kept) == held ? kept : reinterpret_cast<void*>(uintptr_t{held});
    check(c.result.p == want, "data array address follows the record field");
}

void registration(const Call& c) {
    host().registered_call(c.arg[0].i, static_cast<std::byte*>(c.arg[1].p), c.arg[2].p, c.arg[3].p,
                           c.result.p);
}

void autodata_write(Call& c) {
    const std::byte* record = host().slot_record(c.arg[0].i);
    if (record && c.arg[1].p && low16(c.arg[2].i) != 0) {
        host().expect_bytes(record, kAutodata, c.arg[1].p, D5813_AUTODATA_SIZE);
    }
}

void autodata_read(const Call& c) {
    check(c.result.i == 0, "d2_autodata returns 0");
    const std::byte* record = host().slot_record(c.arg[0].i);
    check(!record || !c.arg[1].p || low16(c.arg[2].i) != 0 ||
              std::memcmp(c.arg[1].p, record + kAutodata, D5813_AUTODATA_SIZE) == 0,
          "d2_autodata reads the record's block");
}

void search_copy(const Call& c) {
    check(c.result.i == low16(c.arg[0].i), "d_SearworkCopy5813 returns dst");
}

void search_area(const Call& c) {
    const int16_t n = low16(c.arg[0].i);
    if (n < 0 || n >= D5813_SEARCH_AREAS) {
        check(c.result.p == nullptr, "no search area outside 0..203");
        return;
    }
    check(c.result.p == static_cast<unsigned char*>(d_autowork(0)) + kAreaBytes * n,
          "search areas back to back");
    touch(const_cast<void*>(c.result.p), kAreaBytes);
}

void mix_entry(const Call& c) {
    const int16_t i = low16(c.arg[0].i);
    if (i < 0) {
        check(c.result.p == nullptr, "no mix entry at a negative index");
        return;
    }
    check(c.result.p == static_cast<unsigned char*>(d_mixeventtable()) + 2 + 6 * i,
          "mix entry address");
    touch(const_cast<void*>(c.result.p), D5813_MIX_ENTRY_SIZE);
}

void mix_table(const Call& c) {
    check(static_cast<const unsigned char*>(c.result.p) + 2 == d_Deventtbl(0),
          "d_mixeventtable is the mixed event table");
    touch(const_cast<void*>(c.result.p), sizeof(d5813_mix_table));
}

void sa_matrix(const Call& c) { touch(const_cast<void*>(c.result.p), D5813_SA_MATRIX_SIZE); }

// The cell receives the one graph_data array.
void graph_cell(const Call& c) {
    auto* const* cell = static_cast<double* const*>(c.arg[0].p);
    if (!cell) return;
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    check(*cell == graph, "one graph data array");
    if (graph) touch(graph, sizeof(double) * D5813_GRAPH_POINTS);
}

void capa_table(const Call& c) {
    check(c.result.p == c.arg[0].p, "d_SetCapaAddr5813 returns the table");
}

void version(const Call& c) { check(c.result.i == DATA5813_VERSION, "d5813_version"); }

#define FIELD_OF(f) offsetof(d5813_trace_record, f)

const Hint kHints[] = {
    // The stored selection is selection + 1; 0 means none stored and reads 0.
    {.key = "d2_aut_eventsel", .field = {true, FIELD_OF(aut_eventsel), 2, false, 1}},
    {.key = "d2_autodata", .before = autodata_write, .after = autodata_read},
    {.key = "d_Deventtbl", .after = mix_entry},
    {.key = "d_SearworkCopy5813", .writes_tables = true, .after = search_copy},
    {.key = "d_SetAddr5813", .after = registration},
    {.key = "d_att1", .after = record_block<FIELD_OF(att1_newtuna)>},
    {.key = "d_att2", .after = record_block<FIELD_OF(att2)>},
    {.key = "d_autowork", .after = search_area},
    {.key = "d_autozoom", .after = record_block<FIELD_OF(autozoom)>},
    {.key = "d_com_waveari", .after = record_block<FIELD_OF(com_waveari)>},
    {.key = "d_comdata", .after = record_block<0>},
    {.key = "d_errinfo", .after = record_block<FIELD_OF(at_lossnum)>},
    {.key = "d_eventtbl", .after = record_block<FIELD_OF(eventtbl)>},
    {.key = "d_lindata", .after = data_array<&Registration::lindata, FIELD_OF(lindata)>},
    {.key = "d_logdata", .after = data_array<&Registration::logdata, FIELD_OF(logdata)>},
    {.key = "d_mixeventtable", .after = mix_table},
    {.key = "d_wlninfo", .after = record_block<FIELD_OF(wlninfo)>},
    {.key = "dg_GetEventTable2", .run = run_extract},
    {.key = "dg_GetEventTable", .run = run_extract},
    {.key = "dg_cdGraphData", .after = graph_cell},
    {.key = "dg_saGraphData", .after = graph_cell},
    {.key = "dg_saMatrixData", .after = sa_matrix},
    {.key = "d_SetCapaAddr5813", .after = capa_table},
    {.key = "d_mixeventtable_named", .after = mix_table},
    {.key = "d5813_version", .after = version},
};

#undef FIELD_OF

}  // namespace

std::size_t hint_count() { return std::size(kHints); }

const Hint* find_hint(const char* key) {
    for (const Hint& h : kHints) {
        if (std::strcmp(h.key, key) == 0) return &h;
    }
    return nullptr;
}

}  // namespace d5813_fuzz
