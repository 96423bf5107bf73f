// Fault where DATA5813 mends one, other than the literal behaviour: the
// event table of an empty slot is at a made-up address (neither null nor
// offset from the null record), and a marker write on an empty slot
// aborts (a fault, but not the access the literal behaviour makes).
#undef d_eventtbl
#undef d2_mark_ast
#include <cstdint>
#include <cstdlib>

#include "mutant.h"

D5813_MUTANT_REAL(void*, d_eventtbl_real, (d5813_arg16 slot));
D5813_MUTANT_REAL(int32_t, d2_mark_ast_real, (d5813_arg16 slot, int32_t value, d5813_arg16 set));

extern "C" void* D5813_CALL d_eventtbl(d5813_arg16 slot) {
    if (!d_comdata(slot)) return reinterpret_cast<void*>(static_cast<uintptr_t>(0x5813));
    return d_eventtbl_real(slot);
}

extern "C" int32_t D5813_CALL d2_mark_ast(d5813_arg16 slot, int32_t value, d5813_arg16 set) {
    if (!d_comdata(slot) && d5813_mutant::low16(set) != 0) std::abort();
    return d2_mark_ast_real(slot, value, set);
}
