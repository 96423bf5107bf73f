/* A host program built against the installed DATA5813: it registers two
 * trace records, drives a few exports of each family through the public
 * header and the installed library, and exits nonzero on any mismatch. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "data5813.h"

static int failures = 0;

static void check_int(const char* what, long long got, long long want) {
    int ok = got == want;
    printf("%-44s %12lld  %s\n", what, got, ok ? "ok" : "MISMATCH");
    if (!ok) {
        printf("%-44s %12lld  expected\n", "", want);
        ++failures;
    }
}

static void check_real(const char* what, double got, double want) {
    int ok = got == want;
    printf("%-44s %12.17g  %s\n", what, got, ok ? "ok" : "MISMATCH");
    if (!ok) {
        printf("%-44s %12.17g  expected\n", "", want);
        ++failures;
    }
}

static void check_addr(const char* what, const void* got, const void* want) {
    int ok = got == want;
    printf("%-44s %12s  %s\n", what, got ? "address" : "null", ok ? "ok" : "MISMATCH");
    if (!ok) ++failures;
}

int main(void) {
    static uint16_t log_data[16];
    static uint16_t lin_data[16];
    d5813_trace_record* r0 = (d5813_trace_record*)calloc(1, sizeof(d5813_trace_record));
    d5813_trace_record* r1 = (d5813_trace_record*)calloc(1, sizeof(d5813_trace_record));
    int32_t scales[17];
    int32_t sampling[3];

    if (!r0 || !r1) {
        fprintf(stderr, "d5813_consumer: out of memory\n");
        return 2;
    }

    printf("DATA5813 header %d.%d.%d\n", DATA5813_VERSION_MAJOR, DATA5813_VERSION_MINOR,
           DATA5813_VERSION_PATCH);
#ifdef D5813_PACKAGE_VERSION_MAJOR
    /* The package that was found and the header it installed agree. */
    check_int("package major = header major", D5813_PACKAGE_VERSION_MAJOR, DATA5813_VERSION_MAJOR);
    check_int("package minor = header minor", D5813_PACKAGE_VERSION_MINOR, DATA5813_VERSION_MINOR);
    check_int("package patch = header patch", D5813_PACKAGE_VERSION_PATCH, DATA5813_VERSION_PATCH);
#endif

    check_int("d_ini_commem()", d_ini_commem(), 0);
    check_addr("d_SetAddr5813(0, r0, log, lin)", d_SetAddr5813(0, r0, log_data, lin_data), r0);
    check_addr("d_SetAddr5813(1, r1, log, lin)", d_SetAddr5813(1, r1, log_data, lin_data), r1);
    check_addr("d_comdata(0)", d_comdata(0), r0);
    check_addr("d_eventtbl(1) = r1 + 1176", d_eventtbl(1), (uint8_t*)r1 + 1176);
    check_int("r0->logdata = low 32 bits of log", r0->logdata, (uint32_t)(uintptr_t)log_data);
    check_int("r1->lindata = low 32 bits of lin", r1->lindata, (uint32_t)(uintptr_t)lin_data);

    /* A plain field: only the addressed record changes. */
    check_int("d2_mcond_wavelen(0, 1550, 1)", d2_mcond_wavelen(0, 1550, 1), 0);
    check_int("d2_mcond_wavelen(0, 0, 0)", d2_mcond_wavelen(0, 0, 0), 1550);
    check_int("r1->mcond_wavelen", r1->mcond_wavelen, 0);

    /* A linked field reaches slot 1 too; slot 1 then drives the sampling. */
    r0->linked_cond = 1;
    check_int("d2_mn_smpres(0, 600, 1)", d2_mn_smpres(0, 600, 1), 0);
    check_int("r1->mn_smpres after the broadcast", r1->mn_smpres, 600);
    check_int("d2_dw_current(1, 1)", d2_dw_current(1, 1), 1);
    check_int("d2_distbun(1000000, 10000, sampling)", d2_distbun(1000000, 10000, sampling), 0);
    check_int("  scale", sampling[0], 10000);
    check_int("  sampling step", sampling[1], 600);
    check_int("  point count", sampling[2], 167);

    check_int("d2_distrange(1000000, scales)", d2_distrange(1000000, scales), 0);
    check_int("  first scale", scales[0], 100000);
    check_int("  tenth scale", scales[9], 100);
    check_int("  filler", scales[10], -1);
    check_int("d2_distrange(40000001, scales)", d2_distrange(40000001, scales), -1);

    /* Reals by value and as results: an index of exactly 1 is 1.5 cm a step. */
    r1->ior = 1000000;
    check_real("d_disior(1, 1)", d_disior(1, 1), 1.5);
    check_real("d_disior(1, -4)", d_disior(1, -4), -6.0);
    check_real("dg_saCursolPositionW(1550.0, 1)", dg_saCursolPositionW(1550.0, 1), 1550.0);
    check_real("dg_cdCursolPositionW(0.0, 0)", dg_cdCursolPositionW(0.0, 0), 1550.0);

    free(r1);
    free(r0);
    printf("%s\n", failures ? "FAILED" : "all checks passed");
    return failures ? 1 : 0;
}
