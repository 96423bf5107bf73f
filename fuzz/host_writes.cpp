/*
 * Plays the host's side of a fuzz session: host_write picks one of six writers by action number,
 * and that writer turns input bytes into data in a trace record, the capability table or a block
 * whose address the library handed out. Positions and run lengths are reduced or clipped to the
 * target's capacity, while the stored values stay arbitrary. Exhausted input reads as 0, so the
 * loops still end.
 */
#include "host_writes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "data5813.h"
#include "host.h"

namespace d5813_fuzz {

namespace {

// Event entries first.. of one record: event_no from the input, the other
// 150 bytes one input byte repeated.
void fill_events(Input& in) {
    std::byte* record = host().record(in.u8() % kSlots);
    // Entries count from 1, so this gives 1..166; entry 1 lands at 1024 + 152 = 1176, the start of
    // the event table.
    const int first = in.u8() % D5813_MAX_EVENTS + 1;
    const int k = in.u8();
    for (int n = first; n < first + k && n <= D5813_MAX_EVENTS; ++n) {
        std::byte* entry = record + 1024 + D5813_EVENT_ENTRY_SIZE * n;
        const int16_t event_no = in.i16();
        std::memcpy(entry, &event_no, 2);
        std::memset(entry + 2, in.u8(), D5813_EVENT_ENTRY_SIZE - 2);
    }
}

// mix_count and a run of mix entries, written through the table's address.
void fill_mix(Input& in) {
    auto* table = static_cast<unsigned char*>(d_mixeventtable());
    host().tables_dirty = true;
    // Stored unclamped, so it may be negative or disagree with the entries written below.
    const int16_t mix_count = in.i16();
    std::memcpy(table, &mix_count, 2);
    const int first = in.u16() & 0x7fff;
    const int k = in.u8();
    // A run reaching past the last entry is cut: first 32760 with k 20 writes only entries
    // 32760..32767.
    for (int i = first; i < first + k && i < D5813_MIX_CAPACITY; ++i) {
        int16_t fields[3];
        for (int16_t& f : fields) f = in.i16();
        std::memcpy(table + 2 + D5813_MIX_ENTRY_SIZE * i, fields, sizeof fields);
    }
}

struct NamedField {
    std::size_t offset;
    std::size_t width;
};
constexpr NamedField kNamedFields[] = {
    {offsetof(d5813_trace_record, linked_cond), 2},
    {offsetof(d5813_trace_record, ior), 4},
    {offsetof(d5813_trace_record, mn_smpres), 4},
    {offsetof(d5813_trace_record, mcond_wavelen), 4},
    {offsetof(d5813_trace_record, sa_span), 4},
    {offsetof(d5813_trace_record, sa_loss), 4},
    {offsetof(d5813_trace_record, aut_eventsel), 2},
    {offsetof(d5813_trace_record, logdata), 4},
    {offsetof(d5813_trace_record, lindata), 4},
    {offsetof(d5813_trace_record, wdmMark), 2},
};
constexpr int kNamedFieldCount = static_cast<int>(std::size(kNamedFields));

// One field of a record, as the host fills it directly: a field the library
// reads by name, or any 4 bytes of the record.
void set_field(Input& in) {
    std::byte* record = host().record(in.u8() % kSlots);
    const int choice = in.u8();
    NamedField f{};
    if (choice < kNamedFieldCount) {
        f = kNamedFields[choice];
    } else {
        // Subtracting 3 keeps all 4 bytes inside the record; the offset may be unaligned, which
        // memcpy allows.
        f = {in.u16() % (kRecordSize - 3), 4};
    }
    const int32_t value = in.i32();
    // With width 2 only the low half of value is stored, as the targets are little-endian.
    std::memcpy(record + f.offset, &value, f.width);
}

void fill_capa(Input& in) {
    std::byte* capa = host().capa();
    capa[offsetof(d5813_capa_table, range_count)] = std::byte{in.u8()};
    capa[offsetof(d5813_capa_table, pulse_count)] = std::byte{in.u8()};
    // Independent of range_count, so the table may announce more or fewer entries than were
    // filled; a byte's maximum of 255 exactly fits range_list.
    const int ranges = in.u8();
    for (int i = 0; i < ranges; ++i) {
        const int32_t v = in.i32();
        std::memcpy(capa + offsetof(d5813_capa_table, range_list) + 4 * i, &v, 4);
    }
    const int pulses = in.u8();
    for (int i = 0; i < pulses; ++i) {
        const uint32_t v = static_cast<uint32_t>(in.i32());
        std::memcpy(capa + offsetof(d5813_capa_table, pulse_list) + 4 * i, &v, 4);
    }
}

void fill_area(Input& in) {
    auto* area = static_cast<unsigned char*>(d_autowork(in.u8() % D5813_SEARCH_AREAS));
    host().tables_dirty = true;
    const uint32_t seed = static_cast<uint32_t>(in.i32());
    const uint32_t stride = static_cast<uint32_t>(in.i32());
    for (uint32_t w = 0; w < D5813_SEARCH_AREA_WORDS; ++w) {
        // Unsigned arithmetic wraps, so any seed and stride are defined; seed 5 and stride 3 give
        // 5, 8, 11.
        const uint32_t v = seed + stride * w;
        std::memcpy(area + 4 * w, &v, 4);
    }
}

void fill_graph(Input& in) {
    double* graph = nullptr;
    dg_cdGraphData(&graph);
    const int first = in.u16() % D5813_GRAPH_POINTS;
    const int k = in.u8();
    for (int p = first; p < first + k && p < D5813_GRAPH_POINTS; ++p) graph[p] = in.f64();
}

}  // namespace

// Action numbers follow the opcode order given at kHostActions; changing one means changing both.
void host_write(Input& in, int action) {
    switch (action) {
        case 0: return fill_events(in);
        case 1: return fill_mix(in);
        case 2: return set_field(in);
        case 3: return fill_capa(in);
        case 4: return fill_area(in);
        case 5: return fill_graph(in);
        default: fail("host write outside the table");
    }
}

}  // namespace d5813_fuzz
