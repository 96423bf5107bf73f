/* A host session with a known sequence of calls, for replays against the
 * test mutants: before the call that first reaches each mutant's fault it
 * makes calls of the same export that do not, and it prints the number of
 * that call (the host counts every call it makes, so the number is the
 * capture's sequence number). Every result is printed too, so the output is
 * the same with the capture library and without it.
 *
 *   proof_host                    linked against DATA5813
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "data5813.h"

static unsigned long calls = 0;
/* Every call of the library goes through CALL, so calls is its number. */
#define CALL(expression) (++calls, (expression))

static d5813_trace_record records[4];
static uint16_t log_data[4][16];
static uint16_t lin_data[4][16];

/* The call just made is the first that reaches the fault of these mutants. */
static void reaches(const char* mutants, const char* export_name) {
    printf("reaches %s: call %lu %s\n", mutants, calls, export_name);
}

/* A result address by the region it lies in. */
static void show_address(const char* what, const void* address) {
    const uint8_t* p = (const uint8_t*)address;
    int slot;
    if (!p) {
        printf("%-44s null\n", what);
        return;
    }
    for (slot = 0; slot < 4; ++slot) {
        const uint8_t* r = (const uint8_t*)&records[slot];
        if (p >= r && p < r + sizeof records[slot]) {
            printf("%-44s record %d + %ld\n", what, slot, (long)(p - r));
            return;
        }
    }
    if (p == (const uint8_t*)log_data[0]) {
        printf("%-44s log array 0\n", what);
    } else if (p == (const uint8_t*)lin_data[0]) {
        printf("%-44s lin array 0\n", what);
    } else {
        printf("%-44s elsewhere\n", what);
    }
}

static void show_int(const char* what, long value) { printf("%-44s %ld\n", what, value); }

static void show_real(const char* what, double value) { printf("%-44s %.17g\n", what, value); }

static void show_bytes(const char* what, const uint8_t* bytes, int n) {
    int i;
    printf("%-44s", what);
    for (i = 0; i < n; ++i) printf(" %02x", bytes[i]);
    printf("\n");
}

static void frame(void) {
    int slot;
    show_int("d_ini_commem()", CALL(d_ini_commem()));
    reaches("fpstate_leak", "d_ini_commem");
    /* Slot 3 stays empty. */
    for (slot = 0; slot < 3; ++slot) {
        records[slot].sa_span = D5813_NO_SPAN;
        records[slot].ior = 1467700 + 200 * slot;
        show_address("d_SetAddr5813(slot)",
                     CALL(d_SetAddr5813(slot, &records[slot], log_data[slot], lin_data[slot])));
        show_int("d2_mcond_wavelen(slot, w, 1)",
                 CALL(d2_mcond_wavelen(slot, 1310 + 120 * slot, 1)));
    }
    show_int("d2_dw_current(1, 1)", CALL(d2_dw_current(1, 1)));
}

static void distances(void) {
    static const int16_t units[] = {D5813_UNIT_KM,   D5813_UNIT_M,  D5813_UNIT_FT,
                                    D5813_UNIT_MILE, D5813_UNIT_CM, -1};
    int32_t scales[17];
    size_t i;
    /* A lookup that writes to the standard streams conforms all the same. */
    show_int("d2_distrange(1000000, scales)", CALL(d2_distrange(1000000, scales)));
    show_int("  first scale", scales[0]);
    show_real("d_disior(0, 100000)", CALL(d_disior(0, 100000)));
    for (i = 0; i < sizeof units / sizeof units[0]; ++i) {
        show_real("d_distiorap(0, 100000, unit)", CALL(d_distiorap(0, 100000, units[i])));
    }
    /* kft: at t 1000 both orders of the two factors round alike, at 100000
     * they do not. */
    show_real("d_distiorap(0, 1000, kft)", CALL(d_distiorap(0, 1000, D5813_UNIT_KFT)));
    show_real("d_distiorap(0, 100000, kft)", CALL(d_distiorap(0, 100000, D5813_UNIT_KFT)));
    reaches("distance_order", "d_distiorap");
}

static void accessors(void) {
    static uint8_t pattern[D5813_AUTODATA_SIZE];
    uint8_t* record0 = (uint8_t*)&records[0];
    int i;
    /* Reads of zero fields followed by zero bytes: a read one byte off
     * reads zero as well. */
    show_int("d2_sc_vshift(0, 0, 0)", CALL(d2_sc_vshift(0, 0, 0)));
    show_int("d2_sc_vshift(0, 0x12345678, 1)", CALL(d2_sc_vshift(0, 0x12345678, 1)));
    reaches("field_off", "d2_sc_vshift");
    show_int("d2_sc_vshift(0, 0, 0)", CALL(d2_sc_vshift(0, 0, 0)));

    show_int("d2_unittype(0, 0, 0)", CALL(d2_unittype(0, 0, 0)));
    show_int("d2_unittype(0, 3, 1)", CALL(d2_unittype(0, 3, 1)));
    reaches("stray_write", "d2_unittype");

    /* Ordinals 13 and 14. */
    show_int("d2_mark_ast(0, 7, 1)", CALL(d2_mark_ast(0, 7, 1)));
    reaches("pops_short swapped_ordinal", "d2_mark_ast");
    show_int("d2_mcond_bsl_bslcal(0, 9, 1)", CALL(d2_mcond_bsl_bslcal(0, 9, 1)));
    reaches("write_before", "d2_mcond_bsl_bslcal");

    /* The auto-search block from a buffer of its own, then from two bytes
     * before the block inside the record: a forward byte copy repeats the
     * first two bytes. */
    for (i = 0; i < D5813_AUTODATA_SIZE; ++i) pattern[i] = (uint8_t)(i + 1);
    show_int("d2_autodata(0, pattern, 1)", CALL(d2_autodata(0, pattern, 1)));
    show_int("d2_autodata(0, record 0 + 27690, 1)", CALL(d2_autodata(0, record0 + 27690, 1)));
    reaches("autodata_forward", "d2_autodata");
    show_bytes("  record 0 autodata", record0 + 27692, 8);

    show_address("d_att2(0)", CALL(d_att2(0)));
    reaches("missing_export", "d_att2");
    show_address("d_logdata(0)", CALL(d_logdata(0)));
    reaches("array_low_half", "d_logdata");
    show_address("d_lindata(0)", CALL(d_lindata(0)));
}

static void spectral(void) {
    double att[4];
    int slot;
    /* No span set: every slot gets the marker. */
    CALL(dg_saGetSpectralAtt(att));
    reaches("exit_in_call", "dg_saGetSpectralAtt");
    for (slot = 0; slot < 4; ++slot) show_real("dg_saGetSpectralAtt att[slot]", att[slot]);
    records[1].sa_span = 200000;
    records[1].sa_loss = 6500;
    CALL(dg_saGetSpectralAtt(att));
    reaches("spectral_order", "dg_saGetSpectralAtt");
    for (slot = 0; slot < 4; ++slot) show_real("dg_saGetSpectralAtt att[slot]", att[slot]);
}

static void events(void) {
    d5813_mix_table* mix;
    void* entries[3];
    int16_t numbers[3];
    int32_t wavelens[3];
    int i;
    mix = (d5813_mix_table*)CALL(d_mixeventtable());
    printf("%-44s %s\n", "d_mixeventtable()", mix ? "address" : "null");
    for (i = 0; i < 3; ++i) records[1].eventtbl[i].event_no = (int16_t)(i + 1);
    /* One mix entry for each event of slot 1. */
    mix->mix_count = 3;
    for (i = 0; i < 3; ++i) {
        mix->entry[i].trace_no = 1;
        mix->entry[i].event_no = (int16_t)(i + 1);
        mix->entry[i].mix_no = (int16_t)(10 + i);
    }
    memset(numbers, 0, sizeof numbers);
    show_int("dg_GetEventTable(2, 0, 3, ...)",
             CALL(dg_GetEventTable(2, 0, 3, entries, numbers, wavelens)));
    for (i = 0; i < 3; ++i) show_int("  mixed event number", numbers[i]);
    /* A second entry for event 2: the last one counts. */
    mix->mix_count = 4;
    mix->entry[3].trace_no = 1;
    mix->entry[3].event_no = 2;
    mix->entry[3].mix_no = 20;
    show_int("dg_GetEventTable(2, 0, 3, ...)",
             CALL(dg_GetEventTable(2, 0, 3, entries, numbers, wavelens)));
    reaches("trace_mix_first", "dg_GetEventTable");
    for (i = 0; i < 3; ++i) {
        show_int("  mixed event number", numbers[i]);
        show_address("  entry", entries[i]);
    }

    show_address("d_eventtbl(1)", CALL(d_eventtbl(1)));
    show_address("d_eventtbl(3), an empty slot", CALL(d_eventtbl(3)));
    reaches("literal_empty_slot mended_wrong", "d_eventtbl");
}

/* Last: the calls whose faults end or stop the process. */
static void graphs(void) {
    show_int("dg_WavelenToPosition(1550)", CALL(dg_WavelenToPosition(1550.0)));
    show_int("dg_WavelenToPosition(1661)", CALL(dg_WavelenToPosition(1661.0)));
    reaches("crash_on_input", "dg_WavelenToPosition");
    show_real("dg_PositionToWavelen(312)", CALL(dg_PositionToWavelen(312)));
    show_real("dg_PositionToWavelen(451)", CALL(dg_PositionToWavelen(451)));
    reaches("hang_on_input hang_printing", "dg_PositionToWavelen");
}

int main(void) {
    frame();
    distances();
    accessors();
    spectral();
    events();
    graphs();
    printf("%lu calls\n", calls);
    return 0;
}
