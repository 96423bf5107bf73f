// Spectral attenuation of the four traces, in dB/km.
#include "abi/float_env.h"
#include "distance/base_distance.h"
#include "memory/record_access.h"
#include "memory/slots.h"

namespace d5813 {
namespace {

[[gnu::always_inline]] inline void spectral_att(double* att) {
    for (int slot = 0; slot < d5813::kSlots; ++slot) {
        const std::byte* record = d5813::slot_record(slot);
        const int32_t span =
            record ? d5813::load<int32_t>(record, offsetof(d5813_trace_record, sa_span)) : 0;
        double value = D5813_SA_MARKER;
        if (span != 0 && span != D5813_NO_SPAN) {
            // Thousandths of a dB over centimetres (d_disior's distance): x 100
            // gives dB/km.
            const int32_t loss =
                d5813::load<int32_t>(record, offsetof(d5813_trace_record, sa_loss));
            value = (static_cast<double>(loss) * 100.0) / d5813::base_distance_cm(record, span);
        }
        d5813::put(att, static_cast<std::size_t>(slot), value);
    }
}

}  // namespace
}  // namespace d5813

extern "C" {

void D5813_CALL dg_saGetSpectralAtt(double* att) {
    if (att) D5813_IN_DEFAULT_ENV(d5813::spectral_att, att);
}

}  // extern "C"
