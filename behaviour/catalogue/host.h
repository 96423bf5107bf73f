// The host's memory for the catalogue: four trace records of exactly the
// size the library may touch, each hemmed in by an inaccessible page (slots
// 0 and 2 end at one, slots 1 and 3 start after one), so an access outside
// a record faults at once instead of passing unseen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "support/guarded_memory.h"

namespace d5813_conform {

struct Api;

inline constexpr std::size_t kRecordBytes = 30686;

class Host {
public:
    // Fresh zeroed records, registered in slots 0..3, and the library's
    // shared state back to its load-time values through the exports.
    void reset(const Api& api);
    // Fresh zeroed records, registered, and d_ini_commem called.
    void register_records(const Api& api);
    // Fresh zeroed records only, for a library no call has touched.
    void allocate();

    unsigned char* record(int slot) { return static_cast<unsigned char*>(blocks_[slot]->data()); }

    template <typename T>
    T get(int slot, std::size_t offset) {
        T v;
        std::memcpy(&v, record(slot) + offset, sizeof v);
        return v;
    }
    template <typename T>
    void set(int slot, std::size_t offset, T v) {
        std::memcpy(record(slot) + offset, &v, sizeof v);
    }
    // A byte pattern that differs from slot to slot and holds no zero byte,
    // so stray writes show, zeros too.
    void fill_pattern(int slot, unsigned seed);

    // A guarded block of the given size for a caller array (faults on any
    // access past its end).
    void* array(std::size_t bytes);

private:
    std::array<std::unique_ptr<d5813_test::GuardedBlock>, 4> blocks_;
    std::array<std::unique_ptr<d5813_test::GuardedBlock>, 8> arrays_;
    std::size_t next_array_ = 0;
};

// The library's settings in the common block (current slot, units, view
// mode, graph selections, cursor, data range, delays, WDM values) and the
// capability table back to their load-time values, through the exports.
void reset_settings(const Api& api);

// Record offsets, as the host's records lay them out.
namespace off {
inline constexpr std::size_t mcond_wavelen = 668, zerocursor = 672, mcond_wavelen2 = 988,
                             mn_smpstr = 992, mn_smpend = 996, mn_smpres = 1000, mcond_pulse = 1008,
                             mcond_distance = 1124, Asrch_thspl = 1144, Asrch_thret = 1148,
                             Asrch_thfib = 1152, errinfo = 1156, at_lossnum = 1156, eventtbl = 1176,
                             mn_smppoint = 26540, mcond_evtprc = 26712, linked_cond = 26714,
                             wlninfo = 26716, ior = 26720, mcond_bsl_bslcal = 26816,
                             sc_hscale = 26828, sc_vscale = 26832, sc_hshift = 26836,
                             sc_vshift = 26840, com_waveari = 26860, aut_eventsel = 26862,
                             mark_ast = 26872, att1 = 26896, att1_newtuna = 26896,
                             att1_kukansu = 26898, att2 = 26908, autozoom = 27448, sa_span = 27544,
                             sa_loss = 27548, recall = 27650, logdata = 27652, lindata = 27656,
                             unittype = 27672, autodata = 27692, wdmMark = 30684;
// Event entry n (from 1).
inline constexpr std::size_t event(int n) { return 1024 + 152 * static_cast<std::size_t>(n); }
}  // namespace off

}  // namespace d5813_conform
