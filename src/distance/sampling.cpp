// Scale lists of a range, and the sampling step and point count of a scale.
#include <algorithm>
#include <cstring>

#include "abi/export_result.h"
#include "abi/float_env.h"
#include "distance/range_table.h"
#include "memory/common_block.h"
#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {
namespace {

bool in_list(const int32_t* list, int32_t scale) {
    for (int i = 0; i < kScalesPerRange && list[i] != -1; ++i) {
        if (list[i] == scale) return true;
    }
    return false;
}

// The multiple of c nearest to r (halves up), never below c. The quotient is
// taken in doubles as the instrument always has; a product beyond int32 keeps
// the largest multiple of c that fits.
int32_t sampling_step(int32_t c, int32_t r) {
    if (c > r) return c;
    const double q = static_cast<double>(r) / static_cast<double>(c) + 0.5;
    // c >= 2, so q < 2^30 + 1: an int32 conversion (one SSE2 instruction on the
    // 32-bit target, where an int64 one goes through x87).
    const int64_t step = static_cast<int64_t>(c) * static_cast<int32_t>(q);
    return step <= INT32_MAX ? static_cast<int32_t>(step) : INT32_MAX / c * c;
}

}  // namespace
}  // namespace d5813

extern "C" {

D5813_EXPORT16(d2_distrange, 8, (int32_t range, int32_t* scales)) {
    const int index = d5813::range_index(range);
    if (index < 0) return -1;
    if (scales) {
        std::memcpy(scales, d5813::scale_list(index), sizeof(int32_t) * d5813::kScalesPerRange);
    }
    return 0;
}

D5813_EXPORT16(d2_distbun, 12, (int32_t range, int32_t scale, int32_t* result)) {
    if (result) d5813::put(result, 0, scale);
    const int index = d5813::range_index(range);
    if (index < 0 || !d5813::in_list(d5813::scale_list(index), scale)) return -1;
    const std::byte* current = d5813::slot_record(d5813::g_common.dw_current);
    if (!current) return -1;

    const int32_t w = 10 * scale;  // width of ten divisions; scales are at most 4000000
    const int32_t c = w / 500;
    const int32_t r = d5813::load<int32_t>(current, offsetof(d5813_trace_record, mn_smpres));
    const int32_t step = D5813_IN_DEFAULT_ENV(d5813::sampling_step, c, r);
    const int32_t points = w / step + 1;
    if (result) {
        d5813::put(result, 1, step);
        d5813::put(result, 2, points < 500 ? points : int32_t{501});
    }
    return 0;
}

}  // extern "C"
