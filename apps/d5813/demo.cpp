// `d5813 demo`: the session an instrument host runs after a four-wavelength
// measurement, with fixed inputs so that every run prints the same report.
// Every number in the report comes back from a library call; the inputs
// below are only what the host stores.
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "args.h"
#include "commands.h"
#include "data5813.h"
#include "export_lookup.h"
#include "host.h"
#include "native_text.h"
#include "output/json_doc.h"
#include "output/output.h"
#include "output/svg.h"

namespace d5813_app {
namespace {

using Align = Table::Align;

// Sizes the per-slot tables below and bounds the loops over slots, so another value needs matching
// rows in kTraces, kEvents and kSpanLoss.
constexpr int kSlots = 4;

// One trace per wavelength; ior is the group index x 1e6 of a standard
// single-mode fibre at that wavelength.
struct TraceSetup {
    int32_t wavelen_nm;
    int32_t ior;
};
// The index is the slot. The wavelength is stored through the library, the index of refraction
// straight into the record.
constexpr std::array<TraceSetup, kSlots> kTraces = {{
    {1310, 1467700},
    {1383, 1467900},
    {1550, 1468200},
    {1625, 1468500},
}};

// Conditions written through slot 0, whose record is linked.
constexpr int kLinkedSlot = 0;
// In cm, as the report prints it: 500000 cm are 5 km.
constexpr int32_t kRange = 500000;  // 5 km
constexpr int32_t kPulse = 100;
constexpr int32_t kResolution = 250;
constexpr int32_t kZeroCursor = 120;
// Written afterwards through slot 3, which is not linked.
constexpr int kUnlinkedSlot = 3;
// Differs from kZeroCursor, so the values read back show which of the two writes a slot holds.
constexpr int32_t kUnlinkedZeroCursor = 95;
// The trace the host's modules work on.
constexpr int kCurrentSlot = 2;

// The host's layout of the 150 bytes after event_no.
constexpr std::size_t kEventPosition = 0;  // int32, time-of-flight count
// The offsets must leave room for the field before: position fills bytes 0 to 3, loss 4 to 7, kind
// 8 and 9. fill_events stores with these constants and read_events loads with them, so both sides
// follow a change here.
constexpr std::size_t kEventLoss = 4;      // int32, thousandths of a dB
constexpr std::size_t kEventKind = 8;      // int16, index into kKindNames

// The order is the meaning of kind in kEvents, and kind_name repeats the count of 5 as its limit.
constexpr const char* kKindNames[] = {"front end", "splice", "bend", "connector", "fibre end"};

// The fibre's events as each trace sees them; a bend shows only at the two
// long wavelengths. Positions are the same places along the fibre in each
// trace's own time of flight (0, 1.65, 2.41, 3.025 and 4.82 km).
struct EventSetup {
    // One place along the fibre; the arrays are indexed by slot. Where seen is false, position and
    // loss are placeholders that fill_events skips.
    int16_t kind;
    std::array<bool, kSlots> seen;
    std::array<int32_t, kSlots> position;
    std::array<int32_t, kSlots> loss;
};
// Rows follow the fibre from its front end, and fill_events numbers events in this order. Row 1
// has to stay the splice, because spectral_attenuation takes its span from there. A position grows
// with the trace's index: 161447 / 1.4677 and 161502 / 1.4682 both give 110000, the same place.
constexpr std::array<EventSetup, 5> kEvents = {{
    {0, {true, true, true, true}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {1, {true, true, true, true}, {161447, 161469, 161502, 161535}, {80, 75, 62, 58}},
    {2, {false, false, true, true}, {0, 0, 235891, 235939}, {0, 0, 120, 410}},
    {3, {true, true, true, true}, {295986, 296026, 296087, 296148}, {350, 340, 320, 315}},
    {4, {true, true, true, true}, {471621, 471685, 471782, 471878}, {0, 0, 0, 0}},
}};

// Span from the front end to the splice (pure fibre) and its loss.
constexpr std::array<int32_t, kSlots> kSpanLoss = {551, 515, 323, 353};

// The fibre's chromatic dispersion over the wavelength axis, in ps/(nm km):
// D = S0 / 4 (nm - nm0^4 / nm^3), a standard single-mode fibre whose zero
// lies at the axis' first wavelength. Plain products and quotients only, so
// that every platform computes the same bits.
constexpr double kZeroDispersionNm = 1300.0;
constexpr double kZeroDispersionSlope = 0.092;  // S0, ps/(nm^2 km)

double dispersion_at(double nm) {
    // At 1300 nm the two terms cancel and the result is about 0. At 1550 nm zero4 / nm^3 is about
    // 766.97, so D is 0.023 * 783.03, about 18.01.
    const double zero4 =
        kZeroDispersionNm * kZeroDispersionNm * kZeroDispersionNm * kZeroDispersionNm;
    return kZeroDispersionSlope / 4.0 * (nm - zero4 / (nm * nm * nm));
}

// --- What the session reads back ----------------------------------------------

struct TraceRow {
    // What the library reports for a slot after registration. axis_nm is the wavelength at
    // axis_position, which can differ from wavelen because positions are whole numbers.
    int slot;
    bool registered;
    int32_t wavelen;
    int32_t ior;
    int32_t axis_position;
    double axis_nm;
};

// A slot's conditions after both rounds of writes.
struct LinkedRow {
    int slot;
    int16_t linked_cond;
    int32_t range, pulse, resolution, zero_cursor;
};

// One answer of d2_distbun: its status and the three numbers it fills in, in their order.
struct ScaleRow {
    int16_t status;
    int32_t scale, step, points;
};

struct MixRow {
    int index;
    int16_t trace, event, mix;
    int32_t wavelen;
};

struct EntryRef {
    int slot = -1;  // -1: the address lies in no registered record
    int entry = 0;  // event entry number, from 1
};

// number keeps its starting value of -1 where the library wrote none.
struct ExtractRow {
    EntryRef entry;
    int16_t number;
    int32_t wavelen;
};

// One call of dg_GetEventTable. name points at a string literal, so it outlives the call that sets
// it.
struct ExtractMode {
    int32_t mode;
    const char* name;
    int32_t result;
    std::vector<ExtractRow> rows;
};

// The fields are in the order in which read_events fills them by position. Several neighbours
// share a type, so a swap would still compile.
struct PositionRow {
    int16_t mix, trace, event, kind;
    int32_t wavelen, position, loss;
    double km, kft;
};

struct AttRow {
    int slot;
    int32_t wavelen, span, loss;
    double span_km, att;
};

// max and min as the library returns them after they were stored, with the step and lower bound it
// works out from them.
struct GraphScale {
    double max, min, step, lower;
};

// Carries the results from the library calls to the output. The stages of run_session fill it,
// then the report, the JSON and the graphs read it without changing it. It holds copies and no
// addresses of records, so it stays valid after the host's records are gone.
struct Session {
    std::vector<TraceRow> traces;
    std::vector<LinkedRow> linked;
    int16_t current;
    int32_t range;
    int16_t range_status;
    // Room for the list of d2_distrange, which ends at -1.
    std::array<int32_t, 17> scale_list;
    std::vector<ScaleRow> scales;
    ScaleRow picked;
    int32_t hscale;
    std::array<int32_t, kSlots> sample_points;
    int16_t mix_count;
    std::vector<MixRow> mix;
    int32_t extract_start, extract_count;
    std::array<ExtractMode, 3> modes;
    std::vector<PositionRow> positions;
    std::vector<AttRow> att;
    GraphScale sa_scale;
    std::vector<double> curve;  // graph_data as dg_cdGetGraphData copies it out
    GraphScale cd_scale;
    double cursor_nm;
    int16_t cursor_position;
};

// Which record and event entry an address from dg_GetEventTable points at.
EntryRef locate_entry(const void* address) {
    // Compared as integers, because an address from the library may belong to another record or be
    // null, and ordering unrelated pointers has no defined result.
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (int slot = 0; slot < kSlots; ++slot) {
        const auto base = reinterpret_cast<uintptr_t>(d_comdata(slot));
        const auto table = reinterpret_cast<uintptr_t>(d_eventtbl(slot));
        // Accepts addresses from the start of the event table to the end of the record. Null lies
        // below each table and so matches no slot.
        if (base == 0 || a < table || a >= base + sizeof(d5813_trace_record)) continue;
        // An address inside an entry, not at its start, is no match either.
        if ((a - table) % D5813_EVENT_ENTRY_SIZE != 0) continue;
        // Entries count from 1: the table's own address is entry 1, one entry size further is
        // entry 2.
        return {slot, static_cast<int>((a - table) / D5813_EVENT_ENTRY_SIZE) + 1};
    }
    return {};
}

// Comes first in the session, since the later stages work on these wavelengths and indexes. With 1
// as the last argument the setter stores the value; with 0 it leaves the record alone and returns
// what is stored.
void register_traces(HostRecords& host, Session& s) {
    for (int slot = 0; slot < kSlots; ++slot) {
        d2_mcond_wavelen(slot, kTraces[slot].wavelen_nm, 1);
        host.record(slot).ior = kTraces[slot].ior;  // the host fills wlninfo itself
        const int32_t wavelen = d2_mcond_wavelen(slot, 0, 0);
        // The axis has steps of 0.8 nm from 1300, so 1310 nm lies at 12.5, between two positions.
        // Converting back shows the wavelength of the position the library chose.
        const int32_t position = dg_WavelenToPosition(static_cast<double>(wavelen));
        s.traces.push_back({slot, host.registered(slot), wavelen,
                            static_cast<const d5813_trace_record*>(d_comdata(slot))->ior, position,
                            dg_PositionToWavelen(position)});
    }
}

void link_conditions(HostRecords& host, Session& s) {
    // Set before the writes below, which are meant to go out from a linked record.
    host.record(kLinkedSlot).linked_cond = 1;
    d2_mcond_distance(kLinkedSlot, kRange, 1);
    d2_mcond_pulse(kLinkedSlot, kPulse, 1);
    d2_mn_smpres(kLinkedSlot, kResolution, 1);
    d2_zerocursor(kLinkedSlot, kZeroCursor, 1);
    // Has to follow the linked writes: the last value written to slot 3 is then its own 95,
    // whatever reached it from slot 0.
    d2_zerocursor(kUnlinkedSlot, kUnlinkedZeroCursor, 1);
    // Read in a loop of its own, after the last write, so that the rows show the final state of
    // the four slots.
    for (int slot = 0; slot < kSlots; ++slot) {
        s.linked.push_back({slot, host.record(slot).linked_cond, d2_mcond_distance(slot, 0, 0),
                            d2_mcond_pulse(slot, 0, 0), d2_mn_smpres(slot, 0, 0),
                            d2_zerocursor(slot, 0, 0)});
    }
}

void pick_scale(Session& s) {
    // The choice of the current trace comes before d2_distbun, which takes no slot; the report
    // names this slot as the one sampled.
    d2_dw_current(kCurrentSlot, 1);
    s.current = d2_dw_current(0, 0);
    // The range written in link_conditions, read through the current slot and not through the slot
    // it was written to.
    s.range = d2_mcond_distance(s.current, 0, 0);
    // Cleared so that places the library leaves alone are 0 and not leftovers.
    s.scale_list.fill(0);
    s.range_status = d2_distrange(s.range, s.scale_list.data());
    for (const int32_t scale : s.scale_list) {
        // A refused range gives no scales at all. Otherwise -1 ends the list, and the array's 17
        // places bound the loop if no -1 comes.
        if (s.range_status != 0 || scale == -1) break;
        int32_t result[3] = {0, 0, 0};
        // A row is kept even when its scale is refused; the status column then tells.
        const int16_t status = d2_distbun(s.range, scale, result);
        s.scales.push_back({status, result[0], result[1], result[2]});
    }
    // The range's tenth: ten divisions show the whole range.
    s.picked = s.scales.empty() ? ScaleRow{-1, 0, 0, 0} : s.scales.front();
    // The first scale of the list, the largest, is stored for the current slot. With an empty list
    // picked has status -1 and zeros, and scale 0 is stored. The value is then read back, and that
    // is the one the report shows.
    d2_sc_hscale(s.current, s.picked.scale, 1);
    s.hscale = d2_sc_hscale(s.current, 0, 0);
    // Written through the linked slot and read from all four, to show how far the write reaches.
    d2_mn_smppoint(kLinkedSlot, s.picked.points, 1);
    for (int slot = 0; slot < kSlots; ++slot) s.sample_points[slot] = d2_mn_smppoint(slot, 0, 0);
}

void fill_events(HostRecords& host, d5813_mix_table& mix) {
    // Every trace's event table, event_no n in entry n.
    std::array<int16_t, kSlots> count{};
    // First pass: the traces' own tables. The outer loop runs over events, so a trace's entries
    // come out in order along the fibre.
    for (const EventSetup& event : kEvents) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!event.seen[slot]) continue;
            // Numbers count the events that this trace sees, from 1. Slots 0 and 1 miss the bend,
            // so the connector is their event 3, while it is event 4 in slots 2 and 3. Event n
            // goes to array index n - 1.
            const int16_t n = ++count[slot];
            d5813_event_entry& entry = host.record(slot).eventtbl[n - 1];
            entry.event_no = n;
            // The library's entry has no named fields for these bytes, so the host stores its
            // values at its own offsets.
            store(entry.data, kEventPosition, event.position[slot]);
            store(entry.data, kEventLoss, event.loss[slot]);
            store(entry.data, kEventKind, event.kind);
        }
    }
    // The mixed event table: each event of the fibre once per trace that
    // sees it, under one mixed number, written through the library's
    // addresses.
    count.fill(0);
    // Counting begins again just above. The second pass walks events and slots as the first did,
    // so ++count gives the same event_no as the table holds; without the reset slot 0 would go on
    // from 4.
    int16_t entries = 0;
    int16_t mix_no = 0;
    for (const EventSetup& event : kEvents) {
        // Counts events of the fibre, not table entries: the splice is mixed number 2 in each of
        // its four entries.
        ++mix_no;
        for (int16_t slot = 0; slot < kSlots; ++slot) {
            if (!event.seen[slot]) continue;
            // The index is raised after use, so entries ends as the number of entries filled: 4 +
            // 4 + 2 + 4 + 4 = 18.
            auto* entry = static_cast<d5813_mix_entry*>(d_Deventtbl(entries++));
            *entry = {slot, ++count[slot], mix_no};
        }
    }
    // Set after the last entry is in place, so the count covers filled entries only.
    mix.mix_count = entries;
}

void read_events(Session& s) {
    // Asked of the library, not carried over from fill_events. It also sizes the buffers for the
    // merged copies further down.
    s.mix_count = d2_Mixeventnum();
    for (int i = 0; i < s.mix_count; ++i) {
        // The trace number of a mixed entry is a slot, so it can be used directly to ask for the
        // wavelength.
        const int16_t trace = d_mixtracenum(i);
        s.mix.push_back({i, trace, d_mixeventnum(i), d_mixmixno(i), d2_mcond_wavelen(trace, 0, 0)});
    }

    // The three modes over the same run, as the event list, the merged list
    // and the current trace's list with its mixed numbers would ask for it.
    s.extract_start = 0;
    // Shorter than the 18 mixed entries, so in mixed mode this is a section of the list. The
    // report relies on each mode having this many rows.
    s.extract_count = 5;
    const std::array<std::pair<int32_t, const char*>, 3> modes = {
        {{D5813_EXTRACT_TRACE, "trace"},
         {D5813_EXTRACT_MIXED, "mixed"},
         {D5813_EXTRACT_TRACE_MIX, "trace-mix"}}};
    for (std::size_t m = 0; m < modes.size(); ++m) {
        // The buffers are made anew for each mode, so a value left from the mode before cannot
        // pass for a result of this one. Each must hold extract_count elements, as that count goes
        // to the library with them.
        const auto n = static_cast<std::size_t>(s.extract_count);
        std::vector<void*> entries(n, nullptr);
        std::vector<int16_t> numbers(n, -1);  // a number without a match stays -1
        std::vector<int32_t> wavelens(n, 0);
        ExtractMode& mode = s.modes[m];
        mode.mode = modes[m].first;
        mode.name = modes[m].second;
        mode.result = dg_GetEventTable(mode.mode, s.extract_start, s.extract_count, entries.data(),
                                       numbers.data(), wavelens.data());
        for (std::size_t i = 0; i < n; ++i) {
            // The address is turned into slot and entry number right away, since the address
            // itself would mean nothing once the records are gone.
            mode.rows.push_back({locate_entry(entries[i]), numbers[i], wavelens[i]});
        }
    }

    // Positions of every merged event, from copies of the entries.
    const auto n = static_cast<std::size_t>(s.mix_count);
    std::vector<d5813_event_entry> copies(n);
    std::vector<int16_t> numbers(n, -1);
    std::vector<int32_t> wavelens(n, 0);
    // This call fills copies where the other one gives addresses, so the host's bytes are read
    // from its own buffer.
    dg_GetEventTable2(D5813_EXTRACT_MIXED, 0, s.mix_count, copies.data(), numbers.data(),
                      wavelens.data());
    for (std::size_t i = 0; i < n; ++i) {
        // i serves both lists: mixed mode from 0 is taken to follow the order of the mixed table.
        const int16_t trace = d_mixtracenum(static_cast<int32_t>(i));
        // Must use the type and offset that fill_events stored with.
        const auto position = load<int32_t>(copies[i].data, kEventPosition);
        // The conversion takes the trace so that its own index applies. The splice's four counts,
        // 161447 to 161535, thus come out as the same distance.
        s.positions.push_back({numbers[i], trace, copies[i].event_no,
                               load<int16_t>(copies[i].data, kEventKind), wavelens[i], position,
                               load<int32_t>(copies[i].data, kEventLoss),
                               d_distiorap(trace, position, D5813_UNIT_KM),
                               d_distiorap(trace, position, D5813_UNIT_KFT)});
    }
}

void spectral_attenuation(HostRecords& host, Session& s) {
    // The front end is at count 0 in each trace, so the splice's position is also the length of
    // the span.
    const EventSetup& splice = kEvents[1];
    for (int slot = 0; slot < kSlots; ++slot) {
        // Span and loss have to be in the records before dg_saGetSpectralAtt, which is given no
        // slot or input values. For slot 0, 0.551 dB over 1.65 km is about 0.334 dB/km.
        host.record(slot).sa_span = splice.position[slot];
        host.record(slot).sa_loss = kSpanLoss[slot];
    }
    // One result per slot, so the array needs kSlots places.
    double att[kSlots] = {0, 0, 0, 0};
    dg_saGetSpectralAtt(att);
    // Both start from the first value, not from 0, which would otherwise pull the lower end of the
    // range down.
    double max = att[0];
    double min = att[0];
    for (int slot = 0; slot < kSlots; ++slot) {
        const d5813_trace_record& rec = *static_cast<const d5813_trace_record*>(d_comdata(slot));
        // Span and loss are read from the record that the library returns for the slot, not from
        // the tables above.
        s.att.push_back({slot, d2_mcond_wavelen(slot, 0, 0), rec.sa_span, rec.sa_loss,
                         d_distiorap(slot, rec.sa_span, D5813_UNIT_KM), att[slot]});
        if (att[slot] > max) max = att[slot];
        if (att[slot] < min) min = att[slot];
    }
    // The attenuation graph's scale over the four values.
    dg_saMaxMin(&max, &min, 1);
    // The range stored on the line before is read back, and dg_saCalcGraphScale then works from
    // that stored range. Calling it earlier would give the scale of an older range.
    dg_saMaxMin(&s.sa_scale.max, &s.sa_scale.min, 0);
    dg_saCalcGraphScale(&s.sa_scale.step, &s.sa_scale.lower);
}

void dispersion(Session& s) {
    // The host writes the curve into graph_data, one value per axis position.
    double* graph = nullptr;
    // Hands out the address of the library's own array, so the loop below writes the curve in
    // place and nothing has to be freed.
    dg_cdGraphData(&graph);
    // Position p becomes a wavelength first: 0 is 1300 nm and the last, 450, is 1300 + 0.8 * 450 =
    // 1660 nm.
    for (int16_t p = 0; p < D5813_GRAPH_POINTS; ++p) {
        graph[p] = dispersion_at(dg_PositionToWavelen(p));
    }
    // Sized before the call, which writes D5813_GRAPH_POINTS values into the buffer it gets.
    s.curve.assign(D5813_GRAPH_POINTS, 0.0);
    dg_cdGetGraphData(s.curve.data());
    // The range comes from the copy, so what is scaled is what the library gives back.
    double max = s.curve[0];
    double min = s.curve[0];
    for (const double v : s.curve) {
        if (v > max) max = v;
        if (v < min) min = v;
    }
    // Same order as for the attenuation: store the range, read it back, then ask for step and
    // lower bound.
    dg_cdMaxMin(&max, &min, 1);
    dg_cdMaxMin(&s.cd_scale.max, &s.cd_scale.min, 0);
    dg_cdCalcGraphScale(&s.cd_scale.step, &s.cd_scale.lower);
    // The cursor on the current trace's wavelength.
    s.cursor_nm = dg_cdCursolPositionW(static_cast<double>(d2_mcond_wavelen(s.current, 0, 0)), 1);
    // The cursor was set by wavelength on the line before; with 0 as the last argument this reads
    // where that put it on the axis.
    s.cursor_position = dg_cdCursolPositionP(0, 0);
}

// Runs the stages in the order they depend on each other: wavelengths and indexes, then
// conditions, then a scale for that range, then events, whose distances need the indexes, then the
// two graphs. The records live as long as host, so the library calls on them belong inside this
// function. mix belongs to the library and is filled here.
Session run_session(d5813_mix_table& mix) {
    HostRecords host(kSlots);
    // The braces set the plain numbers to 0, as most members have no initial value of their own.
    Session s{};
    register_traces(host, s);
    link_conditions(host, s);
    pick_scale(s);
    fill_events(host, mix);
    read_events(s);
    spectral_attenuation(host, s);
    dispersion(s);
    return s;
}

// --- Report ----------------------------------------------------------------------

std::string i(int64_t v) { return integer(v); }
// Four decimals, used for km and kft alike.
std::string km(double v) { return real_fixed(v, 4); }
std::string yes_no(bool v) { return v ? "yes" : "no"; }
// Gives "slot 2 #3", or "-" for an address that matched no record.
std::string entry_text(const EntryRef& e) {
    return e.slot < 0 ? "-" : "slot " + i(e.slot) + " #" + i(e.entry);
}
// The kind has been through the library's memory as raw bytes, so it is checked before it becomes
// an index.
const char* kind_name(int16_t kind) { return kind >= 0 && kind < 5 ? kKindNames[kind] : "?"; }

// Writes the session as text, without a library call of its own. Each row must have as many cells
// as its table has columns.
std::string report(const Session& s) {
    std::string out;
    out += "d5813 demo: a host session over four trace records\n";
    out += "Ranges, scales and steps in cm; event positions in time-of-flight counts.\n";

    out += "\nTrace records (d_SetAddr5813, d2_mcond_wavelen, wavelength axis)\n";
    Table traces({{"slot", Align::right},
                  {"registered", Align::left},
                  {"wavelength (nm)", Align::right},
                  {"ior (x 1e-6)", Align::right},
                  {"axis position", Align::right},
                  {"axis (nm)", Align::right}});
    for (const TraceRow& t : s.traces) {
        traces.add_row({i(t.slot), yes_no(t.registered), i(t.wavelen), i(t.ior), i(t.axis_position),
                        real_fixed(t.axis_nm, 1)});
    }
    out += traces.render();

    out += "\nLinked conditions (written through slot " + i(kLinkedSlot) +
           "; zero cursor again through slot " + i(kUnlinkedSlot) + ")\n";
    Table linked({{"slot", Align::right},
                  {"linked_cond", Align::right},
                  {"range (cm)", Align::right},
                  {"pulse (ns)", Align::right},
                  {"resolution (cm)", Align::right},
                  {"zero cursor", Align::right}});
    for (const LinkedRow& l : s.linked) {
        linked.add_row({i(l.slot), i(l.linked_cond), i(l.range), i(l.pulse), i(l.resolution),
                        i(l.zero_cursor)});
    }
    out += linked.render();

    out += "\nScales of range " + i(s.range) + " cm (d2_distrange " + i(s.range_status) +
           "), sampled for slot " + i(s.current) + " (d2_distbun)\n";
    Table scales({{"scale (cm/div)", Align::right},
                  {"status", Align::right},
                  {"sampling step (cm)", Align::right},
                  {"points", Align::right}});
    for (const ScaleRow& r : s.scales) {
        scales.add_row({i(r.scale), i(r.status), i(r.step), i(r.points)});
    }
    out += scales.render();
    // The scale is the one read back from the slot, step and points are the ones d2_distbun gave
    // for it.
    out += "  picked scale " + i(s.hscale) + " cm/div: sampling step " + i(s.picked.step) +
           " cm, " + i(s.picked.points) + " points\n";
    out += "  sample points through slot " + i(kLinkedSlot) + ", per slot:";
    for (const int32_t p : s.sample_points) out += " " + i(p);
    out += "\n";

    out += "\nMixed event table (d2_Mixeventnum " + i(s.mix_count) + ")\n";
    Table mix({{"index", Align::right},
               {"trace", Align::right},
               {"wavelength (nm)", Align::right},
               {"event", Align::right},
               {"mix", Align::right}});
    for (const MixRow& m : s.mix) {
        mix.add_row({i(m.index), i(m.trace), i(m.wavelen), i(m.event), i(m.mix)});
    }
    out += mix.render();

    out += "\nEvent extracts (dg_GetEventTable), start " + i(s.extract_start) + ", count " +
           i(s.extract_count) + ", current slot " + i(s.current) + "\n";
    out += "  entries as slot #entry; numbers start as -1\n";
    // Built in a loop: one index column and three per mode, 10 in all. The cells below are added
    // in the same order.
    std::vector<Table::Column> columns = {{"i", Align::right}};
    for (const ExtractMode& m : s.modes) {
        columns.push_back({m.name + std::string(" (") + i(m.mode) + ")", Align::left});
        // Mode 0 numbers events within a trace; the other two give mixed numbers.
        columns.push_back({m.mode == 0 ? "event" : "mix", Align::right});
        columns.push_back({"nm", Align::right});
    }
    Table extracts(columns);
    for (int32_t r = 0; r < s.extract_count; ++r) {
        std::vector<std::string> cells = {i(r)};
        for (const ExtractMode& m : s.modes) {
            // Within bounds, because read_events adds extract_count rows to each mode.
            const ExtractRow& row = m.rows[static_cast<std::size_t>(r)];
            cells.push_back(entry_text(row.entry));
            cells.push_back(i(row.number));
            cells.push_back(i(row.wavelen));
        }
        extracts.add_row(cells);
    }
    out += extracts.render();
    out += "  results:";
    for (const ExtractMode& m : s.modes) out += " " + i(m.result);
    out += "\n";

    out += "\nEvent positions (mixed mode copies, dg_GetEventTable2; d_distiorap)\n";
    Table positions({{"mix", Align::right},
                     {"trace", Align::right},
                     {"nm", Align::right},
                     {"event", Align::right},
                     {"kind", Align::left},
                     {"count", Align::right},
                     {"km", Align::right},
                     {"kft", Align::right},
                     {"loss (mdB)", Align::right}});
    for (const PositionRow& p : s.positions) {
        positions.add_row({i(p.mix), i(p.trace), i(p.wavelen), i(p.event), kind_name(p.kind),
                           i(p.position), km(p.km), km(p.kft), i(p.loss)});
    }
    out += positions.render();

    out += "\nSpectral attenuation (dg_saGetSpectralAtt), span front end to splice\n";
    Table att({{"slot", Align::right},
               {"nm", Align::right},
               {"span (count)", Align::right},
               {"span (km)", Align::right},
               {"loss (mdB)", Align::right},
               {"attenuation (dB/km)", Align::right}});
    for (const AttRow& a : s.att) {
        att.add_row(
            {i(a.slot), i(a.wavelen), i(a.span), km(a.span_km), i(a.loss), real_fixed(a.att, 4)});
    }
    out += att.render();
    // Shared by both graphs and appends to out directly. The data range is rounded to four
    // decimals, while step and lower bound are printed exactly, since the division labels follow
    // from them.
    auto scale_lines = [&](const GraphScale& g, const char* unit, const char* call) {
        out += "  data range " + real_fixed(g.min, 4) + " to " + real_fixed(g.max, 4) + " " + unit +
               "\n  graph scale (" + call + "): step " + real_exact(g.step) + ", lower bound " +
               real_exact(g.lower) + " " + unit + "\n  divisions:";
        for (const std::string& label : division_labels(g.lower, g.step)) out += " " + label;
        out += "\n";
    };
    scale_lines(s.sa_scale, "dB/km", "dg_saCalcGraphScale");

    out += "\nChromatic dispersion graph (dg_cdGraphData, dg_cdMaxMin, dg_cdCalcGraphScale)\n";
    // The wavelengths in the text are the ends of the axis, positions 0 and 450.
    out += "  curve: " + i(static_cast<int64_t>(s.curve.size())) + " graph_data values, " +
           real_fixed(s.curve.front(), 4) + " at 1300 nm to " + real_fixed(s.curve.back(), 4) +
           " at 1660 nm\n";
    scale_lines(s.cd_scale, "ps/(nm km)", "dg_cdCalcGraphScale");
    out +=
        "  cursor " + real_exact(s.cursor_nm) + " nm, axis position " + i(s.cursor_position) + "\n";
    return out;
}

// --- JSON ------------------------------------------------------------------------

Json entry_json(const EntryRef& e) {
    // Null, not slot -1, stands for an address outside the records.
    if (e.slot < 0) return nullptr;
    return Json{{"slot", e.slot}, {"event", e.entry}};
}

Json scale_json(const GraphScale& g) {
    Json divisions = Json::array();
    for (const std::string& label : division_labels(g.lower, g.step)) divisions.push_back(label);
    return Json{{"max", json_real(g.max)},
                {"min", json_real(g.min)},
                {"step", json_real(g.step)},
                {"lower_bound", json_real(g.lower)},
                {"division_labels", divisions}};
}

// Holds the same values as the report, from the same Session. Where the report rounds, the numbers
// go through json_real unrounded.
std::string json(const Session& s) {
    Json j = json_document("demo");
    j["units"] = {{"range", "cm"},
                  {"scale", "cm/div"},
                  {"sampling_step", "cm"},
                  {"event_position", "time-of-flight count"},
                  {"loss", "mdB"},
                  {"attenuation", "dB/km"},
                  {"dispersion", "ps/(nm km)"}};
    for (const TraceRow& t : s.traces) {
        // The key starts out as null, and the first push_back turns it into an array.
        j["traces"].push_back({{"slot", t.slot},
                               {"registered", t.registered},
                               {"wavelength_nm", t.wavelen},
                               {"ior", t.ior},
                               {"axis_position", t.axis_position},
                               {"axis_nm", json_real(t.axis_nm)}});
    }
    j["linked"]["written_through_slot"] = kLinkedSlot;
    j["linked"]["zero_cursor_again_through_slot"] = kUnlinkedSlot;
    for (const LinkedRow& l : s.linked) {
        j["linked"]["slots"].push_back({{"slot", l.slot},
                                        {"linked_cond", l.linked_cond},
                                        {"range", l.range},
                                        {"pulse_ns", l.pulse},
                                        {"resolution", l.resolution},
                                        {"zero_cursor", l.zero_cursor}});
    }
    // References such as this one are last used before j gets its next top-level key, so no
    // insertion can leave one dangling. Keep that when adding keys.
    Json& sampling = j["sampling"];
    sampling["current_slot"] = s.current;
    sampling["range"] = s.range;
    sampling["distrange_status"] = s.range_status;
    // The full list of 17, with the -1 that ends it and the zeros behind it. The scales array
    // below has the entries before the -1.
    sampling["scale_list"] = s.scale_list;
    // Made an array up front, because a refused range adds no rows and the value would otherwise
    // stay null.
    sampling["scales"] = Json::array();
    for (const ScaleRow& r : s.scales) {
        sampling["scales"].push_back(
            {{"scale", r.scale}, {"status", r.status}, {"step", r.step}, {"points", r.points}});
    }
    sampling["picked"] = {
        {"scale", s.hscale}, {"step", s.picked.step}, {"points", s.picked.points}};
    sampling["sample_points_per_slot"] = s.sample_points;

    Json& events = j["events"];
    events["mix_count"] = s.mix_count;
    for (const MixRow& m : s.mix) {
        events["mix_table"].push_back({{"index", m.index},
                                       {"trace", m.trace},
                                       {"wavelength_nm", m.wavelen},
                                       {"event", m.event},
                                       {"mix", m.mix}});
    }
    events["extracts"]["start"] = s.extract_start;
    events["extracts"]["count"] = s.extract_count;
    for (const ExtractMode& m : s.modes) {
        Json mode = {{"mode", m.mode}, {"name", m.name}, {"result", m.result}};
        for (const ExtractRow& r : m.rows) {
            mode["rows"].push_back({{"entry", entry_json(r.entry)},
                                    {"number", r.number},
                                    {"wavelength_nm", r.wavelen}});
        }
        // The finished mode is added after its rows, as push_back takes the value as it is then.
        events["extracts"]["modes"].push_back(mode);
    }
    for (const PositionRow& p : s.positions) {
        events["positions"].push_back({{"mix", p.mix},
                                       {"trace", p.trace},
                                       {"wavelength_nm", p.wavelen},
                                       {"event", p.event},
                                       {"kind", kind_name(p.kind)},
                                       {"position", p.position},
                                       {"km", json_real(p.km)},
                                       {"kft", json_real(p.kft)},
                                       {"loss_mdb", p.loss}});
    }
    Json& att = j["spectral_attenuation"];
    for (const AttRow& a : s.att) {
        att["slots"].push_back({{"slot", a.slot},
                                {"wavelength_nm", a.wavelen},
                                {"span", a.span},
                                {"span_km", json_real(a.span_km)},
                                {"loss_mdb", a.loss},
                                {"db_per_km", json_real(a.att)}});
    }
    att["graph_scale"] = scale_json(s.sa_scale);
    Json curve = Json::array();
    for (const double v : s.curve) curve.push_back(json_real(v));
    j["dispersion"]["graph_data"] = curve;
    j["dispersion"]["graph_scale"] = scale_json(s.cd_scale);
    j["dispersion"]["cursor_nm"] = json_real(s.cursor_nm);
    j["dispersion"]["cursor_position"] = s.cursor_position;
    return json_text(j);
}

// --- Graphs ----------------------------------------------------------------------

// A graph on the library's scale: its vertical axis is the graph scale.
WavelengthGraph graph_on(const char* title, const char* value_title, const GraphScale& scale) {
    // Takes the lower bound and step from the library, so the drawn divisions match the ones in
    // the report.
    WavelengthGraph g;
    g.title = title;
    g.value_title = value_title;
    g.lower = scale.lower;
    g.step = scale.step;
    return g;
}

WavelengthGraph spectral_graph(const Session& s) {
    WavelengthGraph g =
        graph_on("Spectral attenuation of the four traces", "attenuation (dB/km)", s.sa_scale);
    GraphSeries series;
    series.legend = "attenuation of each trace (dg_saGetSpectralAtt)";
    // Four separate measurements, so the points get markers.
    series.markers = true;
    for (const AttRow& a : s.att) {
        if (a.att == D5813_SA_MARKER) continue;  // no span set in that slot
        series.points.emplace_back(static_cast<double>(a.wavelen), a.att);
    }
    g.series.push_back(series);
    return g;
}

WavelengthGraph dispersion_graph(const Session& s) {
    WavelengthGraph g =
        graph_on("Chromatic dispersion of the demo fibre", "dispersion (ps/(nm km))", s.cd_scale);
    GraphSeries series;
    // The number is written out here, so it has to follow D5813_GRAPH_POINTS.
    series.legend = "graph_data, 451 axis positions";
    for (std::size_t p = 0; p < s.curve.size(); ++p) {
        // The same conversion that dispersion used to compute the value, so point and wavelength
        // belong together.
        series.points.emplace_back(dg_PositionToWavelen(static_cast<int16_t>(p)), s.curve[p]);
    }
    g.series.push_back(series);
    g.has_cursor = true;
    g.cursor_nm = s.cursor_nm;
    g.cursor_legend = "cursor at " + real_exact(s.cursor_nm) + " nm";
    return g;
}

void write_graph(const std::string& dir, const char* name, const std::string& text) {
    const std::string path = dir + "/" + name;
    if (!write_file(path, text)) {
        // errno gives the reason, so nothing that could change it may come between the failed
        // write and this line.
        throw UsageError("svg: cannot write '" + path + "': " + error_text(errno));
    }
}

void write_graphs(const Session& s, const std::string& dir) {
    // An empty name would make the paths "/spectral.svg" and "/dispersion.svg", files in the root
    // directory.
    if (dir.empty()) throw UsageError("svg: expected a directory, got ''");
    std::error_code made, found;
    const std::filesystem::path native = native_path(dir);
    // Missing parents are made too, and a directory that exists is no error. The error goes to
    // made instead of being thrown; the test on the next line decides.
    std::filesystem::create_directories(native, made);
    if (!std::filesystem::is_directory(native, found)) {
        // Made or there, but not a directory (a file in its place).
        const std::error_code why = made    ? made
                                    : found ? found
                                            : std::make_error_code(std::errc::not_a_directory);
        throw UsageError("svg: cannot create the directory '" + dir + "': " + why.message());
    }
    // Written one after the other: if the second fails, the first stays on disk.
    write_graph(dir, "spectral.svg", render_svg(spectral_graph(s)));
    write_graph(dir, "dispersion.svg", render_svg(dispersion_graph(s)));
}

}  // namespace

// The flag is called as_json because json is the function that builds the document.
CommandResult run_demo(bool as_json, const std::string* svg_dir) {
    // Declared first, so it lasts through the session and the rendering.
    const LoadedLibrary library;
    d5813_mix_table* mix = mixed_event_table(library);
    // Without the mixed table's address fill_events could not set the count, so the demo stops
    // with status 1 before it makes any records.
    if (!mix) return {"", "demo: " + library.unresolved(export_row("_d_mixeventnum@0")), 1};
    const Session session = run_session(*mix);
    // Done before the result is built, so a directory that cannot be written throws and no report
    // is returned.
    if (svg_dir) write_graphs(session, *svg_dir);
    return {as_json ? json(session) : report(session), "", 0};
}

}  // namespace d5813_app
