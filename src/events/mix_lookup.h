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
    // Room for the event numbers of a run of at most `events` elements; only
    // that much of the table is cleared, so short runs stay cheap.
    explicit MixLookup(int64_t events) {
        while (size_ < 2 * events && size_ < kMaxBuckets) size_ *= 2;
        for (uint32_t i = 0; i < size_; ++i) buckets_[i] = Bucket{};
    }

    // An event number whose mixed event number is asked for.
    void want(int16_t event_no) {
        Bucket& b = bucket(event_no);
        b.used = true;
        b.event_no = event_no;
    }

    // A mix entry of the current slot; a later offer replaces an earlier one.
    void offer(int16_t event_no, int16_t mix_no) {
        Bucket& b = bucket(event_no);
        if (b.used) {
            b.matched = true;
            b.mix_no = mix_no;
        }
    }

    // The mixed event number found for event_no, if any entry matched.
    bool find(int16_t event_no, int16_t& mix_no) {
        const Bucket& b = bucket(event_no);
        if (b.matched) mix_no = b.mix_no;
        return b.matched;
    }

private:
    struct Bucket {
        int16_t event_no;
        int16_t mix_no;
        bool used;
        bool matched;
    };
    // Powers of two, at least twice the events of the run (166 at most), so a
    // probe always ends at a free bucket.
    static constexpr uint32_t kMaxBuckets = 512;
    static_assert(kMaxBuckets >= 2 * D5813_MAX_EVENTS);

    Bucket& bucket(int16_t event_no) {
        const uint32_t mask = size_ - 1;
        uint32_t h = ((static_cast<uint16_t>(event_no) * 2654435761u) >> 16) & mask;
        while (buckets_[h].used && buckets_[h].event_no != event_no) h = (h + 1) & mask;
        return buckets_[h];
    }

    uint32_t size_ = 16;
    Bucket buckets_[kMaxBuckets];  // the first size_ are in use
};

}  // namespace d5813
