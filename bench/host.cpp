/*
 * Builds the data that both sides of each benchmark read. The constructor initialises the library,
 * registers four records with their arrays and the capability table, sets the graph limits, then
 * fills the library's mix table. Host owns the records and arrays while the library is given their
 * addresses, so a Host must outlive the calls that use them.
 */
#include "host.h"

namespace d5813_bench {
namespace {

constexpr int32_t kWavelengths[4] = {1310, 1383, 1550, 1625};
constexpr int32_t kIor[4] = {1467000, 1467600, 1468200, 1469000};
constexpr int32_t kRanges[10] = {100000,  250000,   500000,   1000000,  2500000,
                                 5000000, 10000000, 20000000, 25000000, 40000000};
constexpr uint32_t kPulses[8] = {30, 100, 300, 1000, 3000, 10000, 20000, 100000};

// A small deterministic generator (the tables must not vary between runs).
struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, the lowest two every four steps, so
        // they are dropped before the callers take remainders.
        return state >> 8;
    }
};

}  // namespace

Host::Host() : capa_(std::make_unique<d5813_capa_table>()) {
    d_ini_commem();
    for (int s = 0; s < 4; ++s) {
        storage_[s] = std::make_unique<d5813_trace_record>();
        records_[s] = storage_[s].get();
        // Sized before data() is taken; resizing later could move the array and leave the
        // registered address stale.
        log_arrays_[s].assign(5001, 0);
        lin_arrays_[s].assign(5001, 0);
        logdata_[s] = log_arrays_[s].data();
        lindata_[s] = lin_arrays_[s].data();
        d_SetAddr5813(s, records_[s], logdata_[s], lindata_[s]);

        d5813_trace_record& r = *records_[s];
        r.mcond_wavelen = kWavelengths[s];
        r.ior = kIor[s];
        r.mn_smpres = 2500;
        r.linked_cond = 1;
        r.sa_span = 500000 + 1000 * s;
        r.sa_loss = 1750 + 10 * s;
        for (int n = 1; n <= D5813_MAX_EVENTS; ++n) {
            d5813_event_entry& e = r.eventtbl[n - 1];
            e.event_no = static_cast<int16_t>(n);
            for (int b = 0; b < 150; ++b) e.data[b] = static_cast<uint8_t>(n + b + s);
        }
    }
    d2_dw_current(0, 1);

    capa_->range_count = 10;
    for (int i = 0; i < 10; ++i) capa_->range_list[i] = kRanges[i];
    capa_->pulse_count = 8;
    for (int i = 0; i < 8; ++i) capa_->pulse_list[i] = kPulses[i];
    d_SetCapaAddr5813(capa_.get());

    double max = 18.5, min = -2.1;
    dg_cdMaxMin(&max, &min, 1);

    // This table comes from the library, so it is kept as a plain pointer and not freed here.
    mix_ = static_cast<d5813_mix_table*>(d_mixeventtable());
    fill_mix(kMixMax, D5813_MAX_EVENTS, 1);
}

void Host::fill_mix(int32_t count, int16_t event_span, uint32_t seed) {
    Lcg rng{seed};
    for (int32_t j = 0; j < count; ++j) {
        d5813_mix_entry& m = mix_->entry[j];
        m.trace_no = static_cast<int16_t>(rng.next() % 4);
        m.event_no = static_cast<int16_t>(1 + rng.next() % static_cast<uint32_t>(event_span));
        m.mix_no = static_cast<int16_t>(j);
    }
    // count must fit 16 bits; kMixMax, 32767, is the largest that does.
    mix_->mix_count = static_cast<int16_t>(count);
}

std::vector<int16_t> Host::event_numbers(int slot, int32_t count) {
    std::vector<int16_t> out(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) out[i] = records_[slot]->eventtbl[i].event_no;
    return out;
}

}  // namespace d5813_bench
