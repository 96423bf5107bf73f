// The ten distance ranges and the scales each admits.
#pragma once

#include <cstdint>

namespace d5813 {

inline constexpr int kRanges = 10;
inline constexpr int kScalesPerRange = 17;

// Index of the first range at or above range, or -1 above the largest.
int range_index(int32_t range);
// The range's 17-entry scale list, descending, padded with -1.
const int32_t* scale_list(int index);

}  // namespace d5813
