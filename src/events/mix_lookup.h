// Mixed event numbers of a run of events, found in one pass over the mix
// entries instead of one pass per event: a small open-addressing table on the
// caller's stack, keyed by event number. No static or heap scratch, so two
// threads may extract at once.
#pragma once

#include <cstdint>

#include "data5813.h"

namespace d5813 {

class MixLookup {
public:
    // An event number whose mixed event number is asked for.
    void want(int16_t event_no) {
        Bucket& b = find(event_no);
        b.used = true;
        b.event_no = event_no;
    }

    // A mix entry of the current slot; a later offer replaces an earlier one.
    void offer(int16_t event_no, int16_t mix_no) {
        Bucket& b = find(event_no);
        if (b.used) {
            b.matched = true;
            b.mix_no = mix_no;
        }
    }

    // Writes the number found for event_no; leaves out untouched otherwise.
    void deliver(int16_t event_no, int16_t& out) {
        const Bucket& b = find(event_no);
        if (b.matched) out = b.mix_no;
    }

private:
    struct Bucket {
        int16_t event_no;
        int16_t mix_no;
        bool used;
        bool matched;
    };
    // Power of two, over twice the 166 events a run can hold.
    static constexpr uint32_t kBuckets = 512;
    static_assert(kBuckets >= 2 * D5813_MAX_EVENTS);

    Bucket& find(int16_t event_no) {
        uint32_t h = (static_cast<uint16_t>(event_no) * 2654435761u) >> 23;
        while (buckets_[h].used && buckets_[h].event_no != event_no) h = (h + 1) & (kBuckets - 1);
        return buckets_[h];
    }

    Bucket buckets_[kBuckets] = {};
};

}  // namespace d5813
