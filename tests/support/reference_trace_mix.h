// The trace-mix mode's mixed event numbers by the plain rule: every requested
// event against every mix entry, last match wins. The reference the library's
// one-pass form is checked and timed against.
#pragma once

#include <cstdint>

#include "data5813.h"

namespace d5813_test {

// numbers[i] for event_nos[i], as the trace-mix mode must leave them for the
// current slot; unmatched elements keep what they hold.
inline void reference_trace_mix(const d5813_mix_table& mix, int16_t current,
                                const int16_t* event_nos, int count, int16_t* numbers) {
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < mix.mix_count; ++j) {
            const d5813_mix_entry& m = mix.entry[j];
            if (m.trace_no == current && m.event_no == event_nos[i]) numbers[i] = m.mix_no;
        }
    }
}

}  // namespace d5813_test
