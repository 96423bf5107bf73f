// Fault: the loss divided by the distance in km instead of loss x 100 over
// the distance in cm.
#undef dg_saGetSpectralAtt
#include "mutant.h"

D5813_MUTANT_REAL(void, dg_saGetSpectralAtt_real, (double* att));

extern "C" void D5813_CALL dg_saGetSpectralAtt(double* att) {
    dg_saGetSpectralAtt_real(att);
    if (!att) return;
    for (int slot = 0; slot < 4; ++slot) {
        auto* record = static_cast<const unsigned char*>(d_comdata(slot));
        if (!record) continue;
        int32_t span, loss;
        std::memcpy(&span, record + 27544, 4);
        std::memcpy(&loss, record + 27548, 4);
        if (span == 0 || span == 2147483647) continue;
        const double value = static_cast<double>(loss) / (d_disior(slot, span) / 100.0);
        std::memcpy(att + slot, &value, sizeof value);
    }
}
