// Fault (64-bit builds): d_logdata and d_lindata return the record's 4-byte
// field alone, dropping the high half registered with it, so an array above
// 4 GiB comes back at its low half.
#undef d_logdata
#undef d_lindata
#include "mutant.h"

extern "C" void* D5813_CALL d_logdata(d5813_arg16 slot) {
    const auto* record = static_cast<const unsigned char*>(d_comdata(slot));
    if (!record) return nullptr;
    uint32_t low;
    std::memcpy(&low, record + 27652, 4);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(low));
}

extern "C" void* D5813_CALL d_lindata(d5813_arg16 slot) {
    const auto* record = static_cast<const unsigned char*>(d_comdata(slot));
    if (!record) return nullptr;
    uint32_t low;
    std::memcpy(&low, record + 27656, 4);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(low));
}
