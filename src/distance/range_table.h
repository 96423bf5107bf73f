// The ten distance ranges and the scales each admits. Inline, so that the
// lookups compile into the exports that use them.
#pragma once

#include <cstdint>

namespace d5813 {

inline constexpr int kRanges = 10;
inline constexpr int kScalesPerRange = 17;

inline constexpr int32_t kRangeTable[kRanges] = {100000,  250000,   500000,   1000000,  2500000,
                                                 5000000, 10000000, 20000000, 25000000, 40000000};

// Each list is its range's tenth followed by every smaller scale.
inline constexpr int32_t kScaleLists[kRanges][kScalesPerRange] = {
    {10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1, -1},
    {100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1, -1},
    {250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1, -1, -1},
    {500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1, -1, -1,
     -1},
    {1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100, -1, -1,
     -1, -1},
    {2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500, 250, 100,
     -1, -1, -1},
    {2500000, 2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500, 1000, 500,
     250, 100, -1, -1},
    {4000000, 2500000, 2000000, 1000000, 500000, 250000, 100000, 50000, 25000, 10000, 5000, 2500,
     1000, 500, 250, 100, -1},
};

constexpr bool lists_are_well_formed() {
    for (int r = 0; r < kRanges; ++r) {
        if (kScaleLists[r][0] * 10 != kRangeTable[r]) return false;
        if (kScaleLists[r][kScalesPerRange - 1] != -1) return false;
    }
    return true;
}
static_assert(lists_are_well_formed(), "every list starts at its range's tenth and ends in -1");

// Index of the first range at or above range, or -1 above the largest.
inline int range_index(int32_t range) {
    for (int i = 0; i < kRanges; ++i) {
        if (kRangeTable[i] >= range) return i;
    }
    return -1;
}

// The range's 17-entry scale list, descending, padded with -1.
inline const int32_t* scale_list(int index) { return kScaleLists[index]; }

}  // namespace d5813
