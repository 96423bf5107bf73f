/* Prints the layouts of the header's structs as a C compiler sees them, one line per named
 * field ("field TYPE NAME OFFSET BYTES", BYTES the whole member) and per struct ("size TYPE
 * BYTES"): what the declarations of the other languages must match. The host's reserved
 * bytes are not listed. With an argument, the lines go into that file. */
#include <stddef.h>
#include <stdio.h>

#include "data5813.h"

#define FIELD(type, name)                                                       \
    printf("field %s %s %u %u\n", #type, #name, (unsigned)offsetof(type, name), \
           (unsigned)sizeof(((type*)0)->name))
#define SIZE(type) printf("size %s %u\n", #type, (unsigned)sizeof(type))

int main(int argc, char** argv) {
    if (argc > 1 && !freopen(argv[1], "w", stdout)) {
        perror(argv[1]);
        return 1;
    }
    FIELD(d5813_event_entry, event_no);
    FIELD(d5813_event_entry, data);
    SIZE(d5813_event_entry);

    FIELD(d5813_mix_entry, trace_no);
    FIELD(d5813_mix_entry, event_no);
    FIELD(d5813_mix_entry, mix_no);
    SIZE(d5813_mix_entry);

    FIELD(d5813_mix_table, mix_count);
    FIELD(d5813_mix_table, entry);
    SIZE(d5813_mix_table);

    FIELD(d5813_trace_record, mcond_wavelen);
    FIELD(d5813_trace_record, zerocursor);
    FIELD(d5813_trace_record, mcond_wavelen2);
    FIELD(d5813_trace_record, mn_smpstr);
    FIELD(d5813_trace_record, mn_smpend);
    FIELD(d5813_trace_record, mn_smpres);
    FIELD(d5813_trace_record, mcond_pulse);
    FIELD(d5813_trace_record, mcond_distance);
    FIELD(d5813_trace_record, Asrch_thspl);
    FIELD(d5813_trace_record, Asrch_thret);
    FIELD(d5813_trace_record, Asrch_thfib);
    FIELD(d5813_trace_record, at_lossnum);
    FIELD(d5813_trace_record, errinfo_rest);
    FIELD(d5813_trace_record, eventtbl);
    FIELD(d5813_trace_record, mn_smppoint);
    FIELD(d5813_trace_record, mcond_evtprc);
    FIELD(d5813_trace_record, linked_cond);
    FIELD(d5813_trace_record, wlninfo);
    FIELD(d5813_trace_record, ior);
    FIELD(d5813_trace_record, mcond_bsl_bslcal);
    FIELD(d5813_trace_record, sc_hscale);
    FIELD(d5813_trace_record, sc_vscale);
    FIELD(d5813_trace_record, sc_hshift);
    FIELD(d5813_trace_record, sc_vshift);
    FIELD(d5813_trace_record, com_waveari);
    FIELD(d5813_trace_record, aut_eventsel);
    FIELD(d5813_trace_record, mark_ast);
    FIELD(d5813_trace_record, att1_newtuna);
    FIELD(d5813_trace_record, att1_kukansu);
    FIELD(d5813_trace_record, att1_rest);
    FIELD(d5813_trace_record, att2);
    FIELD(d5813_trace_record, autozoom);
    FIELD(d5813_trace_record, sa_span);
    FIELD(d5813_trace_record, sa_loss);
    FIELD(d5813_trace_record, recall);
    FIELD(d5813_trace_record, logdata);
    FIELD(d5813_trace_record, lindata);
    FIELD(d5813_trace_record, unittype);
    FIELD(d5813_trace_record, autodata);
    FIELD(d5813_trace_record, wdmMark);
    SIZE(d5813_trace_record);

    FIELD(d5813_capa_table, range_count);
    FIELD(d5813_capa_table, range_list);
    FIELD(d5813_capa_table, pulse_count);
    FIELD(d5813_capa_table, pulse_list);
    SIZE(d5813_capa_table);
    return 0;
}
