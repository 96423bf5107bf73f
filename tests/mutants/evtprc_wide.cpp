// Fault: mcond_evtprc is written with a 32-bit store of its 16-bit value,
// over linked_cond, the field after it.
#undef d2_mcond_evtprc
#include "mutant.h"

extern "C" int16_t D5813_CALL d2_mcond_evtprc(d5813_arg16 slot, d5813_arg16 value,
                                              d5813_arg16 set) {
    auto* record = static_cast<unsigned char*>(d_comdata(slot));
    if (!record) return 0;
    if (d5813_mutant::low16(set) == 0) {
        int16_t v;
        std::memcpy(&v, record + 26712, 2);
        return v;
    }
    const int32_t wide = d5813_mutant::low16(value);
    std::memcpy(record + 26712, &wide, 4);
    return d5813_mutant::low16(slot);
}
