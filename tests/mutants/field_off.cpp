// Fault: sc_vshift read and written one byte past its offset.
#undef d2_sc_vshift
#include "mutant.h"

extern "C" int32_t D5813_CALL d2_sc_vshift(d5813_arg16 slot, int32_t value, d5813_arg16 set) {
    auto* record = static_cast<unsigned char*>(d_comdata(slot));
    if (!record) return 0;
    if (d5813_mutant::low16(set) != 0) {
        std::memcpy(record + 26841, &value, 4);
        return slot;
    }
    int32_t v;
    std::memcpy(&v, record + 26841, 4);
    return v;
}
