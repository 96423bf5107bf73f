/*
 * Builds two sides with equal contents, so that calls into either can be timed and their effects
 * compared. World prepares one capability table and one set of host arrays and passes both to each
 * Side. A Side looks up its exports by name, registers four records of its own and fills the
 * tables whose addresses its module hands out. Failed lookups collect in one string that decides
 * readiness. Afterwards addresses and memory can be turned into text or bytes that do not depend
 * on where a side's own tables lie.
 */
#include "world.h"

#include <cstdio>
#include <cstring>

#include "d5813/export_rows.h"

namespace d5813_bench {
namespace {

using ExportRow = d5813_table::Row;
constexpr const auto& kExports = d5813_table::kRows;

constexpr int32_t kWavelengths[4] = {1310, 1383, 1550, 1625};
constexpr int32_t kIor[4] = {1467000, 1467600, 1468200, 1469000};
constexpr int32_t kRanges[10] = {100000,  250000,   500000,   1000000,  2500000,
                                 5000000, 10000000, 20000000, 25000000, 40000000};
constexpr uint32_t kPulses[8] = {30, 100, 300, 1000, 3000, 10000, 20000, 100000};

std::string hex(const void* p, std::size_t n) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(p)[i]);
        s += b;
    }
    return s;
}

}  // namespace

void Outputs::scribble() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Made-up addresses that carry the index in their low half: an entry left unwritten by a
        // call can be recognised, but must not be followed.
        entries[i] = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5a5a0000u + i));
    }
    std::memset(copies.data(), 0xa5, copies.size());
    // The index is unsigned, so the subtraction wraps and the cast brings back -7, -8, -9 and so
    // on. From index 32762 on, the value passes below the int16 range and turns positive.
    for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<int16_t>(-7 - i);
    for (std::size_t i = 0; i < wavelens.size(); ++i) wavelens[i] = static_cast<int32_t>(-9 - i);
    std::memset(ints, 0x3c, sizeof ints);
    for (double& r : reals) r = -0.125;
    for (std::size_t i = 0; i < D5813_GRAPH_POINTS; ++i) graph[i] = 0.5 * static_cast<double>(i);
    for (std::size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(3 * i + 1);
    a = 18.5;
    b = -2.1;
}

Side::Side(const std::string& file, bool reference) : module_(file), reference_(reference) {}

void* Side::address(const char* c_name) {
    std::string name;
    if (reference_) {
        name = std::string("ref_") + c_name;
    } else {
#if defined(_WIN32)
        // On Windows the exported name can differ from the C name, so it is looked up in the
        // table. A C name without a row leaves the name empty and counts as missing.
        for (const ExportRow& row : kExports) {
            if (std::strcmp(row.c_name, c_name) == 0) name = row.export_name;
        }
#else
        name = c_name;
#endif
    }
    void* p = name.empty() ? nullptr : module_.symbol(name);
    // Nothing removes a name again, so one failed lookup, even after set_up, makes ready() false
    // from then on.
    if (!p) missing_ += std::string(missing_.empty() ? "" : ", ") + c_name;
    return p;
}

void* Side::empty_address(const char* signature) {
    void* p = module_.symbol(std::string("ref_empty_") + signature);
    if (!p) missing_ += std::string(missing_.empty() ? "" : ", ") + "empty " + signature;
    return p;
}

void Side::set_up(const d5813_capa_table* capa, void* const* log, void* const* lin) {
    if (!module_.loaded()) {
        missing_ = "cannot load " + module_.file();
        return;
    }
    if (!reference_) fn<int16_t>("d_ini_commem")();
    auto set_addr = fn<void*, int32_t, void*, void*, void*>("d_SetAddr5813");
    for (int s = 0; s < 4; ++s) {
        records_[s] = std::make_unique<d5813_trace_record>();
        d5813_trace_record& r = *records_[s];
        // Clears padding as well as fields, because state() appends the records as raw bytes. It
        // has to come before registration, which writes the array addresses into the record.
        std::memset(&r, 0, sizeof r);
        log_[s] = log[s];
        lin_[s] = lin[s];
        if (set_addr) set_addr(s, &r, log[s], lin[s]);
        r.mcond_wavelen = kWavelengths[s];
        r.ior = kIor[s];
        r.mn_smpres = 2500;
        r.linked_cond = s == 3 ? 0 : 1;  // slot 3 unlinked: its writes stay
        // Slot 1 gets no span, so ref_dg_saGetSpectralAtt gives the marker there and computes a
        // value for the other three: both of its branches are used.
        r.sa_span = s == 1 ? 0 : 500000 + 1000 * s;
        r.sa_loss = 1750 + 10 * s;
        // The field is one above the number a caller sees: slot 0 holds 4, which
        // ref_d2_aut_eventsel reads as 3.
        r.aut_eventsel = static_cast<int16_t>(4 + s);
        for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
            d5813_event_entry& e = r.eventtbl[n - 1];
            e.event_no = static_cast<int16_t>(n);
            // The byte depends on event, position and slot, so data taken from a wrong place shows
            // up. The sum is cut to 8 bits: event 120, byte 149, slot 3 makes 272, stored as 16.
            for (int b = 0; b < 150; ++b) e.data[b] = static_cast<uint8_t>(n + b + s);
        }
        for (int b = 0; b < D5813_AUTODATA_SIZE; ++b) r.autodata[b] = static_cast<uint8_t>(b ^ s);
    }
    if (auto f = fn<const void*, const void*>("d_SetCapaAddr5813")) f(capa);
    if (auto f = fn<int16_t, int32_t, int32_t>("d2_dw_current")) f(0, 1);
    double max = 18.5, min = -2.1;
    if (auto f = fn<void, double*, double*, int32_t>("dg_cdMaxMin")) f(&max, &min, 1);
    if (auto f = fn<double, double, int32_t>("dg_cdCursolPositionW")) f(1550.4, 1);

    // This pointer, like the work area and the graph below, belongs to the side's own module. The
    // fills further down therefore change that side's tables and not the other's.
    mix_ = static_cast<d5813_mix_table*>(
        fn<void*>("d_mixeventtable") ? fn<void*>("d_mixeventtable")() : nullptr);
    auto autowork = fn<void*, int32_t>("d_autowork");
    work_ = autowork ? static_cast<uint8_t*>(autowork(0)) : nullptr;
    double* graph = nullptr;
    if (auto f = fn<int16_t, double**>("dg_cdGraphData")) f(&graph);
    graph_ = graph;
    // After a failed lookup mix_, work_ or graph_ may still be null, and the fills below write
    // through them without a test.
    if (!ready()) return;

    for (int i = 0; i < D5813_SEARCH_AREAS * D5813_SEARCH_AREA_WORDS * 4; ++i) {
        work_[i] = static_cast<uint8_t>(i * 7);
    }
    for (int i = 0; i < D5813_GRAPH_POINTS; ++i) graph_[i] = 0.25 * i - 3.0;
    std::vector<d5813_mix_entry> rows;
    // The fixed seed gives both sides identical rows. Braces evaluate left to right, so the trace
    // is drawn before the event number in each row.
    Lcg rng{1};
    for (int32_t j = 0; j < kMixMax; ++j) {
        rows.push_back({static_cast<int16_t>(rng.next() % 4),
                        static_cast<int16_t>(1 + rng.next() % D5813_MAX_EVENTS),
                        static_cast<int16_t>(j)});
    }
    set_mix(rows);
}

void Side::set_mix(const std::vector<d5813_mix_entry>& rows) {
    // The copy has no bound of its own: rows must fit the table, and at most 32767 of them fit the
    // int16 count. The side must have been set up, as mix_ is used untested.
    std::memcpy(mix_->entry, rows.data(), rows.size() * sizeof(d5813_mix_entry));
    mix_->mix_count = static_cast<int16_t>(rows.size());
}

std::string Side::where(const void* p) {
    if (!p) return "null";
    const auto* b = static_cast<const uint8_t*>(p);
    char text[64];
    auto inside = [&](const void* base, std::size_t size, const char* what) {
        const auto* s = static_cast<const uint8_t*>(base);
        // The end is exclusive, so an address just past a block is not counted as inside it.
        if (b < s || b >= s + size) return false;
        std::snprintf(text, sizeof text, "%s+%u", what, static_cast<unsigned>(b - s));
        return true;
    };
    static const char* kRec[4] = {"record0", "record1", "record2", "record3"};
    for (int s = 0; s < 4; ++s) {
        if (inside(records_[s].get(), sizeof(d5813_trace_record), kRec[s])) return text;
    }
    if (inside(mix_, sizeof(d5813_mix_table), "mix")) return text;
    if (inside(work_, D5813_SEARCH_AREAS * D5813_SEARCH_AREA_WORDS * 4, "work")) return text;
    if (inside(graph_, sizeof(double) * D5813_GRAPH_POINTS, "graph")) return text;
    for (int s = 0; s < 4; ++s) {
        // The host arrays match at their first element only; an address further into one falls
        // through to the raw form below.
        if (p == log_[s]) return "log" + std::to_string(s);
        if (p == lin_[s]) return "lin" + std::to_string(s);
    }
    // The address itself is printed, byte by byte in memory order. Such text agrees between the
    // sides only when both hold the very same address, as with the entries scribble() makes up.
    return "elsewhere:" + hex(&p, sizeof p);
}

void Side::state(std::string& s) {
    auto add = [&s](const void* p, std::size_t n) { s.append(static_cast<const char*>(p), n); };
    // Blocks follow in a fixed order and size without separators, so equal offsets in two results
    // mean the same field. Requires a completed set_up, since the pointers are not tested.
    for (int i = 0; i < 4; ++i) add(records_[i].get(), sizeof(d5813_trace_record));
    add(mix_, sizeof(d5813_mix_table));
    add(work_, D5813_SEARCH_AREAS * D5813_SEARCH_AREA_WORDS * 4);
    add(graph_, sizeof(double) * D5813_GRAPH_POINTS);
}

World::World(const std::string& library_file, const std::string& reference_file)
    : capa(std::make_unique<d5813_capa_table>()),
      lib(library_file, false),
      ref(reference_file, true) {
    std::memset(capa.get(), 0, sizeof *capa);
    capa->range_count = 10;
    for (int i = 0; i < 10; ++i) capa->range_list[i] = kRanges[i];
    capa->pulse_count = 8;
    for (int i = 0; i < 8; ++i) capa->pulse_list[i] = kPulses[i];
    void* logs[4];
    void* lins[4];
    for (int s = 0; s < 4; ++s) {
        // Each array has one constant value, 0 to 3 for log and 10 to 13 for lin, which tells them
        // apart. They must not be resized later, because both sides keep the data() addresses.
        arrays[s].assign(5001, static_cast<uint16_t>(s));
        arrays[4 + s].assign(5001, static_cast<uint16_t>(10 + s));
        logs[s] = arrays[s].data();
        lins[s] = arrays[4 + s].data();
    }
    // Both sides receive the same array addresses, so the address fields in their records do not
    // by themselves make the states differ.
    lib.set_up(capa.get(), logs, lins);
    ref.set_up(capa.get(), logs, lins);
}

}  // namespace d5813_bench
