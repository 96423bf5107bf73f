/* The public header in a strict C99 translation unit, with its layout checks. */
#include "data5813.h"

int d5813_header_c99_probe(void);
int d5813_header_c99_probe(void) {
    d5813_trace_record* record = (d5813_trace_record*)d_comdata(0);
    return record ? record->mn_smpres : (int)sizeof(d5813_mix_table);
}
