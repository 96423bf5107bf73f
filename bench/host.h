// The host side of the benchmarks: four registered records (1310, 1383, 1550
// and 1625 nm), a capability table, a filled mixed event table, and the
// bench's own copy of the slot table for the floors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data5813.h"

namespace d5813_bench {

inline constexpr int32_t kMixMax = D5813_MIX_CAPACITY - 1;  // 32767 entries

class Host {
public:
    // Registers everything with the library; slot 0 is the current trace.
    Host();

    d5813_trace_record* const* records() const { return records_.data(); }
    void* const* logdata() const { return logdata_.data(); }
    void* const* lindata() const { return lindata_.data(); }
    d5813_trace_record& rec(int slot) { return *records_[slot]; }
    d5813_mix_table& mix() { return *mix_; }
    const d5813_capa_table& capa() const { return *capa_; }

    // Mix entries 0..count-1 of any slot, with event numbers 1..event_span;
    // entry j has mixed event number j. The same seed gives the same table.
    void fill_mix(int32_t count, int16_t event_span, uint32_t seed);

    // The event numbers of entries 1..count of a slot, as the nested scan
    // takes them.
    std::vector<int16_t> event_numbers(int slot, int32_t count);

private:
    std::array<std::unique_ptr<d5813_trace_record>, 4> storage_;
    std::array<d5813_trace_record*, 4> records_{};
    std::array<std::vector<uint16_t>, 4> log_arrays_;
    std::array<std::vector<uint16_t>, 4> lin_arrays_;
    std::array<void*, 4> logdata_{};
    std::array<void*, 4> lindata_{};
    std::unique_ptr<d5813_capa_table> capa_;
    d5813_mix_table* mix_;
};

}  // namespace d5813_bench
