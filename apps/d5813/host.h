// The host's side of the library: trace records it owns and registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data5813.h"
#include "loaded_library.h"

namespace d5813_app {

// A field the host lays out itself inside its memory (the bytes of an event
// entry after event_no), at any alignment.
template <typename T>
T load(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void store(void* base, std::size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// Zeroed trace records with their log and lin arrays, registered in slots
// 0 .. count-1 after d_ini_commem. They must outlive every call on them.
class HostRecords {
public:
    static constexpr int32_t kPoints = 501;

    explicit HostRecords(int count);
    ~HostRecords();
    HostRecords(const HostRecords&) = delete;
    HostRecords& operator=(const HostRecords&) = delete;

    d5813_trace_record& record(int slot) { return records_[static_cast<std::size_t>(slot)]; }
    int count() const { return static_cast<int>(records_.size()); }
    // Whether the library hands this slot's record back from d_comdata.
    bool registered(int slot);

private:
    std::vector<d5813_trace_record> records_;
    std::vector<std::vector<uint16_t>> log_;
    std::vector<std::vector<uint16_t>> lin_;
};

// The mixed event table, from the original argument-less export
// _d_mixeventnum@0, which every library has (the header's d_mixeventtable()
// is an addition). Null when it does not resolve.
d5813_mix_table* mixed_event_table(const LoadedLibrary& library);

}  // namespace d5813_app
