// Accessors of the single fields of a trace record.
#include <cstring>

#include "abi/export_result.h"
#include "memory/record_access.h"
#include "memory/slots.h"
#include "params/field_access.h"

// The one name forms both the export, after d2_, and the record member, so renaming a member also
// renames the function hosts link to.
#define D5813_FIELD32(name)                                                           \
    int32_t D5813_CALL d2_##name(d5813_arg16 slot, int32_t value, d5813_arg16 set) {  \
        return d5813::access32(slot, offsetof(d5813_trace_record, name), value, set); \
    }
// Choosing this macro over D5813_FIELD32 is what lets a write spread to the other slots' records;
// reads still come from the named slot alone.
#define D5813_LINKED32(name)                                                                 \
    int32_t D5813_CALL d2_##name(d5813_arg16 slot, int32_t value, d5813_arg16 set) {         \
        return d5813::access32_linked(slot, offsetof(d5813_trace_record, name), value, set); \
    }
// Export and member are named separately because the two need not match: dg_wdmMark has no d2_
// prefix.
#define D5813_FIELD16(export_name, field)                                                     \
    D5813_EXPORT16(export_name, 12, (d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set)) { \
        return d5813::access16(slot, offsetof(d5813_trace_record, field), value, set);        \
    }

extern "C" {

D5813_FIELD32(mcond_wavelen)
D5813_FIELD32(mcond_wavelen2)
D5813_FIELD32(mcond_bsl_bslcal)
D5813_FIELD32(Asrch_thspl)
D5813_FIELD32(Asrch_thret)
D5813_FIELD32(Asrch_thfib)
D5813_FIELD32(sc_hscale)
D5813_FIELD32(sc_vscale)
D5813_FIELD32(sc_hshift)
D5813_FIELD32(sc_vshift)
D5813_FIELD32(mark_ast)

D5813_LINKED32(zerocursor)
D5813_LINKED32(mn_smpstr)
D5813_LINKED32(mn_smpend)
D5813_LINKED32(mn_smpres)
D5813_LINKED32(mn_smppoint)
D5813_LINKED32(mcond_distance)
D5813_LINKED32(mcond_pulse)

D5813_FIELD16(d2_mcond_evtprc, mcond_evtprc)
D5813_FIELD16(d2_at_lossnum, at_lossnum)
D5813_FIELD16(d2_att1_newtuna, att1_newtuna)
D5813_FIELD16(d2_att1_kukansu, att1_kukansu)
D5813_FIELD16(d2_recall, recall)
D5813_FIELD16(d2_unittype, unittype)
D5813_FIELD16(dg_wdmMark, wdmMark)

// The record keeps the selection plus one, so that 0 means "nothing stored".
D5813_EXPORT16(d2_aut_eventsel, 12, (d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set)) {
    constexpr std::size_t offset = offsetof(d5813_trace_record, aut_eventsel);
    std::byte* record = d5813::slot_record(slot);
    if (!record) return 0;
    if (d5813::low16(set) != 0) {
        // Selection 4 is kept as 5 and 0 as 1. A selection of -1 is kept as 0, so it reads back as
        // 0. 32767 wraps to -32768, and the subtraction on reading wraps it back to 32767.
        d5813::store(record, offset, d5813::low16(d5813::low16(value) + 1));
        return d5813::low16(slot);
    }
    const int16_t stored = d5813::load<int16_t>(record, offset);
    // Nothing stored and a stored selection of 0 both return 0, so the caller cannot tell them
    // apart here.
    return stored == 0 ? int16_t{0} : d5813::low16(stored - 1);
}

// Copies the whole autodata block, into the record when the low half of set is nonzero and out to
// the buffer otherwise. The buffer must span D5813_AUTODATA_SIZE bytes either way. The result is 0
// on success and also for a null buffer or an empty slot, so it carries no status.
D5813_EXPORT16(d2_autodata, 12, (d5813_arg16 slot, void* buffer, d5813_arg16 set)) {
    std::byte* record = d5813::slot_record(slot);
    if (!record || !buffer) return 0;
    std::byte* block = record + offsetof(d5813_trace_record, autodata);
    // memmove: the host may pass an address inside a record as the buffer.
    if (d5813::low16(set) != 0) {
        std::memmove(block, buffer, D5813_AUTODATA_SIZE);
    } else {
        std::memmove(buffer, block, D5813_AUTODATA_SIZE);
    }
    return 0;
}

}  // extern "C"
