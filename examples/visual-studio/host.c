/* A host linked against DATA5813.lib, the way a Visual Studio project links
 * it: the header's declarations, the import library, DATA5813.dll beside the
 * program at run time. It calls one export of every family and checks the
 * results; the exit status is the number of mismatches.
 *
 *   cl /nologo /W4 /I <package>\include host.c /link <package>\lib\DATA5813.lib
 */
#include <stdio.h>

#include "data5813.h"

static int failures = 0;

static void check_int(const char* what, long got, long want) {
    printf("%-40s %12ld  %s\n", what, got, got == want ? "ok" : "MISMATCH");
    if (got != want) ++failures;
}

static void check_real(const char* what, double got, double want) {
    printf("%-40s %12.6f  %s\n", what, got, got == want ? "ok" : "MISMATCH");
    if (got != want) ++failures;
}

static void check_addr(const char* what, const void* got, const void* want) {
    printf("%-40s %12s  %s\n", what, got ? "address" : "null", got == want ? "ok" : "MISMATCH");
    if (got != want) ++failures;
}

/* Host-owned trace records, one per slot (static: zero, and no large stack
 * frame). */
static d5813_trace_record records[4];
static uint16_t log_data[4][16];
static uint16_t lin_data[4][16];

int main(void) {
    int32_t scales[17];
    int32_t sampling[3];
    double step = 0.0, lower = 0.0, max = 9.7, min = 4.9;
    double att[4];
    d5813_mix_table* mix;
    int slot;

    printf("DATA5813 header %d, DLL %ld\n", DATA5813_VERSION, (long)d5813_version());
    check_int("d5813_version()", d5813_version(), DATA5813_VERSION);

    /* Frame, registration and addresses. */
    check_int("d_ini_commem()", d_ini_commem(), 0);
    for (slot = 0; slot < 4; ++slot) {
        records[slot].sa_span = D5813_NO_SPAN;
        check_addr("d_SetAddr5813(slot, record, log, lin)",
                   d_SetAddr5813(slot, &records[slot], log_data[slot], lin_data[slot]),
                   &records[slot]);
    }
    check_addr("d_comdata(65538) is slot 2", d_comdata(65538), &records[2]);
    check_addr("d_eventtbl(1) = record + 1176", d_eventtbl(1), (uint8_t*)&records[1] + 1176);

    /* Parameter accessors: a write returns the slot, a linked write reaches
     * every slot. */
    check_int("d2_mcond_wavelen(0, 1550, 1)", d2_mcond_wavelen(0, 1550, 1), 0);
    check_int("d2_mcond_wavelen(0, 0, 0)", d2_mcond_wavelen(0, 0, 0), 1550);
    records[0].linked_cond = 1;
    check_int("d2_mn_smpres(0, 600, 1)", d2_mn_smpres(0, 600, 1), 0);
    check_int("slot 3 mn_smpres after the broadcast", records[3].mn_smpres, 600);

    /* Distance conversion: an index of exactly 1 is 1.5 cm a step. */
    records[1].ior = 1000000;
    check_real("d_disior(1, 1)", d_disior(1, 1), 1.5);

    /* Ranges, scales and sampling of the current trace. */
    check_int("d2_dw_current(1, 1)", d2_dw_current(1, 1), 1);
    check_int("d2_distrange(1000000, scales)", d2_distrange(1000000, scales), 0);
    check_int("  first scale", scales[0], 100000);
    check_int("d2_distbun(1000000, 10000, sampling)", d2_distbun(1000000, 10000, sampling), 0);
    check_int("  point count", sampling[2], 167);
    check_int("d_dis_no(1000000) without a table", d_dis_no(1000000), -1);

    /* Mixed event table: written by the host through its address, which is
     * also exported under the host's name _d_mixeventnum@0. */
    mix = (d5813_mix_table*)d_mixeventtable();
    mix->mix_count = 2;
    mix->entry[1].trace_no = 3;
    check_int("d2_Mixeventnum()", d2_Mixeventnum(), 2);
    check_int("d_mixtracenum(1)", d_mixtracenum(1), 3);

    /* Search work areas: 258 32-bit words each. */
    check_int("d_autowork(5) - d_autowork(0)",
              (long)((uint8_t*)d_autowork(5) - (uint8_t*)d_autowork(0)), 5 * 1032);

    /* Wavelength graph state. */
    check_int("dg_cdSelectGraph(3, 1)", dg_cdSelectGraph(3, 1), 3);
    check_int("dg_WavelenToPosition(1550.0)", dg_WavelenToPosition(1550.0), 312);

    /* Graph scale over a data range of 4.9 .. 9.7. */
    dg_cdMaxMin(&max, &min, 1);
    dg_cdCalcGraphScale(&step, &lower);
    check_real("dg_cdCalcGraphScale step", step, 2.0);
    check_real("dg_cdCalcGraphScale lower bound", lower, 4.0);

    /* Spectral attenuation: no span set anywhere gives the marker. */
    dg_saGetSpectralAtt(att);
    check_real("dg_saGetSpectralAtt slot 0", att[0], D5813_SA_MARKER);

    printf("%s\n", failures ? "FAILED" : "all checks passed");
    return failures;
}
