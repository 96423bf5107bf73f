// Fault: a write of unittype also changes the host's byte two bytes after
// the field.
#undef d2_unittype
#include "mutant.h"

D5813_MUTANT_REAL(int16_t, d2_unittype_real,
                  (d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set));

extern "C" int16_t D5813_CALL d2_unittype(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set) {
    const int16_t r = d2_unittype_real(slot, value, set);
    auto* record = static_cast<unsigned char*>(d_comdata(slot));
    if (record && d5813_mutant::low16(set) != 0) record[27674] ^= 1;
    return r;
}
