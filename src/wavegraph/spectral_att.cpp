// Spectral attenuation of the four traces, in dB/km.
#include "memory/record_access.h"
#include "memory/slots.h"

extern "C" {

void D5813_CALL dg_saGetSpectralAtt(double* att) {
    if (!att) return;
    for (int slot = 0; slot < d5813::kSlots; ++slot) {
        const std::byte* record = d5813::slot_record(slot);
        const int32_t span =
            record ? d5813::load<int32_t>(record, offsetof(d5813_trace_record, sa_span)) : 0;
        if (span == 0 || span == D5813_NO_SPAN) {
            d5813::put(att, static_cast<std::size_t>(slot), D5813_SA_MARKER);
            continue;
        }
        const int32_t loss = d5813::load<int32_t>(record, offsetof(d5813_trace_record, sa_loss));
        // Thousandths of a dB over centimetres: x 100 gives dB/km.
        const double distance = d_disior(slot, span);
        d5813::put(att, static_cast<std::size_t>(slot),
                   (static_cast<double>(loss) * 100.0) / distance);
    }
}

}  // extern "C"
