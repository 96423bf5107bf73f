// Lookups in the host's capability table.

#include "abi/export_result.h"
#include "memory/record_access.h"

namespace d5813 {
namespace {

// The host registers its table once; kept as an address only.
const std::byte* g_capa = nullptr;

}  // namespace
}  // namespace d5813

extern "C" {

const void* D5813_CALL d_SetCapaAddr5813(const void* table) {
    d5813::g_capa = static_cast<const std::byte*>(table);
    return table;
}

D5813_EXPORT16(d_dis_no, 4, (int32_t key)) {
    const std::byte* capa = d5813::g_capa;
    if (!capa) return -1;
    const unsigned count = d5813::load<uint8_t>(capa, offsetof(d5813_capa_table, range_count));
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = offsetof(d5813_capa_table, range_list) + 4 * i;
        if (d5813::load<int32_t>(capa, at) == key) return static_cast<int16_t>(i);
    }
    return -1;
}

// Pulse widths are listed in tenths of the key's unit.
D5813_EXPORT16(d_pul_no, 4, (int32_t key)) {
    const std::byte* capa = d5813::g_capa;
    if (!capa) return -1;
    const unsigned count = d5813::load<uint8_t>(capa, offsetof(d5813_capa_table, pulse_count));
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = offsetof(d5813_capa_table, pulse_list) + 4 * i;
        // The quotient fits int32, so a negative key never matches.
        if (static_cast<int32_t>(d5813::load<uint32_t>(capa, at) / 10u) == key) {
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

}  // extern "C"
