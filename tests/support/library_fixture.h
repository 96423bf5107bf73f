// Four zeroed trace records registered in slots 0..3, each hemmed in by
// inaccessible pages (slots 0 and 2 end at one, slots 1 and 3 start after
// one), and the library's shared state put back to its load-time values
// around every test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "data5813.h"
#include "support/guarded_memory.h"

namespace d5813_test {

// A record's size as the host allocates it: the bytes the library touches,
// rounded up to the 4-byte alignment of its int32 fields.
inline constexpr std::size_t kRecordSize = (D5813_RECORD_MIN_SIZE + 3) / 4 * 4;

// Resets every piece of shared library state the tests write.
void reset_library_state();

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    d5813_trace_record& rec(int slot) {
        return *static_cast<d5813_trace_record*>(blocks_[slot]->data());
    }
    unsigned char* bytes(int slot) { return static_cast<unsigned char*>(blocks_[slot]->data()); }
    d5813_mix_table& mix() { return *static_cast<d5813_mix_table*>(d_mixeventtable()); }

    // The bytes of all four records, and which records differ from them now
    // (bit s for slot s).
    using Snapshot = std::array<std::vector<unsigned char>, 4>;
    Snapshot snapshot() {
        Snapshot copy;
        for (int s = 0; s < 4; ++s) copy[s].assign(bytes(s), bytes(s) + kRecordSize);
        return copy;
    }
    unsigned changed(const Snapshot& before) {
        unsigned mask = 0;
        for (int s = 0; s < 4; ++s) {
            if (!std::equal(before[s].begin(), before[s].end(), bytes(s))) mask |= 1u << s;
        }
        return mask;
    }

    // Event entry n (from 1) of a slot's record.
    d5813_event_entry& event(int slot, int n) { return rec(slot).eventtbl[n - 1]; }

    std::array<std::unique_ptr<GuardedBlock>, 4> blocks_;
};

}  // namespace d5813_test
