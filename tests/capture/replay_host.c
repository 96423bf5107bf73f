/* A host session for the replay tests, written as a host team writes one
 * (C, the public header, the library by its import): each step reaches one
 * planted fault of tests/mutants, so a replay against that mutant diverges
 * there and agrees on everything before it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "data5813.h"

static d5813_trace_record records[2];
static int32_t logdata[2][16], lindata[2][16];

int main(void) {
    int slot, i;
    int32_t r = 0;
    double d = 0, high = 10, low = 2, both = 0;
    d_ini_commem();
    for (slot = 0; slot < 2; ++slot) {
        records[slot].ior = 1467700;
        records[slot].mn_smpres = 250 + slot;
        d_SetAddr5813(slot, &records[slot], logdata[slot], lindata[slot]);
    }
    r += d2_mcond_wavelen(0, 1310, 1);
    /* A host write the next call reads. */
    records[0].ior = 1468200;
    d += d_disior(0, 100000);
    r += d2_unittype(0, 2, 1);      /* stray_write */
    r += d2_sc_vshift(1, 12345, 1); /* field_off */
    r += d2_sc_vshift(1, 0, 0);
    r += d2_mark_ast(0, 7, 1); /* pops_short */
    /* A buffer inside the record, just before the block it is copied into. */
    for (i = 0; i < 72; ++i) ((unsigned char*)&records[0])[27684 + i] = (unsigned char)(i + 1);
    r += d2_autodata(0, (unsigned char*)&records[0] + 27692 - 8, 1); /* autodata_forward */
    r += d_logdata(0) == logdata[0];                                 /* array_low_half */
    r += dg_WavelenToPosition(1310.0);
    r += dg_WavelenToPosition(1661.0); /* crash_on_input */
    d += dg_PositionToWavelen(100);
    d += dg_PositionToWavelen(451); /* hang_on_input */
    d += d_distiorap(0, 235891, 2); /* distance_order */
    d_SetAddr5813(1, NULL, NULL, NULL);
    r += d2_sc_vshift(0, 0, 0);
    /* One variable for both ends of the range: the minimum is written last. */
    dg_cdMaxMin(&high, &low, 1);
    dg_cdMaxMin(&both, &both, 0);
    printf("%ld %.17g %g\n", (long)r, d, both);
    return 0;
}
