// The 204 search work areas the host's automatic search works in.
#include <cstring>

#include "memory/record_access.h"

namespace d5813 {
namespace {

uint32_t g_search_work[D5813_SEARCH_AREAS][D5813_SEARCH_AREA_WORDS];

uint32_t* area(d5813_arg16 number) {
    const int16_t n = low16(number);
    return n >= 0 && n < D5813_SEARCH_AREAS ? g_search_work[n] : nullptr;
}

}  // namespace
}  // namespace d5813

extern "C" {

void* D5813_CALL d_autowork(d5813_arg16 area) { return d5813::area(area); }

int32_t D5813_CALL d_SearworkCopy5813(d5813_arg16 dst, d5813_arg16 src) {
    uint32_t* to = d5813::area(dst);
    const uint32_t* from = d5813::area(src);
    if (to && from) std::memmove(to, from, sizeof d5813::g_search_work[0]);
    return d5813::low16(dst);
}

}  // extern "C"
