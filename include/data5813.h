/*
 * DATA5813: shared measurement memory of the instrument host.
 *
 * The host registers one trace record per wavelength in four trace slots; its
 * modules then reach measurement conditions, display settings, sampling
 * parameters, event tables and data arrays through these functions, which
 * read and write fixed byte offsets of the records. The library also does the
 * arithmetic every module must agree on to the last bit: time of flight to
 * distance, ranges and sampling steps, the wavelength-graph scale and the
 * spectral attenuation.
 *
 * Argument conventions:
 * - Every argument takes a 4-byte place (8 bytes for a double). Arguments of
 *   type d5813_arg16 are 16-bit values in such a place: only their low 16
 *   bits count (slot 65538 is slot 2).
 * - Parameter accessors take (slot, value, set): a set flag whose low 16 bits
 *   are nonzero writes, zero reads. Graph accessors (dg_cd / dg_sa) write only
 *   when the flag's low 16 bits are exactly 1.
 * - A slot outside 0..3, or one that holds no record, is ignored: the call has
 *   no effect and returns 0 (a null address for the address functions).
 * - Copies between a host buffer and a record or the common block behave as
 *   memmove: the buffer may lie inside a record, graph_data or the mixed
 *   event table.
 *
 * Compiles as C99 and as C++.
 */
#ifndef DATA5813_H
#define DATA5813_H

#include <stddef.h>
#include <stdint.h>

#define DATA5813_VERSION_MAJOR 1
#define DATA5813_VERSION_MINOR 0
#define DATA5813_VERSION_PATCH 0
/* The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH. */
#define DATA5813_VERSION \
    (DATA5813_VERSION_MAJOR * 10000 + DATA5813_VERSION_MINOR * 100 + DATA5813_VERSION_PATCH)

/* Calling convention of every export: stdcall on 32-bit Windows only. */
#if defined(_WIN32) && !defined(_WIN64)
#define D5813_CALL __stdcall
#else
#define D5813_CALL
#endif

/* On Windows the export list lives in the module-definition file, so the
 * library itself marks nothing; hosts import. Elsewhere the library is built
 * with hidden visibility and only these declarations are exported. */
#if defined(_WIN32)
#if defined(DATA5813_BUILDING)
#define D5813_API
#else
#define D5813_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define D5813_API __attribute__((visibility("default")))
#else
#define D5813_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A 16-bit argument in its 4-byte place: only the low 16 bits count. */
typedef int32_t d5813_arg16;

/* ---------------------------------------------------------------------------
 * Trace record: allocated and owned by the host, at least
 * D5813_RECORD_MIN_SIZE bytes (and large enough for every event entry whose
 * number the host passes). Bytes between the named fields belong to the host.
 *
 *   offset  field              offset  field
 *      668  mcond_wavelen       26720  ior (inside wlninfo)
 *      672  zerocursor  (L)     26816  mcond_bsl_bslcal
 *      988  mcond_wavelen2      26828  sc_hscale .. 26840 sc_vshift
 *      992  mn_smpstr   (L)     26860  com_waveari block
 *      996  mn_smpend   (L)     26862  aut_eventsel (value + 1)
 *     1000  mn_smpres   (L)     26872  mark_ast
 *     1008  mcond_pulse (L)     26896  att1 block: att1_newtuna, att1_kukansu
 *     1124  mcond_distance (L)  26908  att2 block
 *     1144  Asrch_thspl/thret/  27448  autozoom block
 *           thfib               27544  sa_span, 27548 sa_loss
 *     1156  errinfo: at_lossnum 27650  recall
 *     1176  event entry 1       27652  logdata, 27656 lindata
 *           (entry k at         27672  unittype
 *            1024 + 152 k)      27692  autodata (64 bytes)
 *    26540  mn_smppoint (L)     30684  wdmMark
 *    26712  mcond_evtprc
 *    26714  linked_cond
 *    26716  wlninfo block
 *
 * (L): linked field, written into all four slots when the addressed record's
 * linked_cond is 1.
 * ------------------------------------------------------------------------- */

#define D5813_RECORD_MIN_SIZE 30686
#define D5813_EVENT_ENTRY_SIZE 152
#define D5813_MIX_ENTRY_SIZE 6
#define D5813_MAX_EVENTS 166     /* event entries 1..166 fit in a record */
#define D5813_MIX_CAPACITY 32768 /* mix entries 0..32767 */
#define D5813_SEARCH_AREAS 204
#define D5813_SEARCH_AREA_WORDS 258
#define D5813_GRAPH_POINTS 451 /* axis positions 0..450, 1300..1660 nm */
#define D5813_SA_MATRIX_SIZE 3632
#define D5813_AUTODATA_SIZE 64
/* sa_span value meaning "no span", and the attenuation marker. */
#define D5813_NO_SPAN 2147483647
#define D5813_SA_MARKER 2147483647.0

/* One event of a trace's event table. */
typedef struct d5813_event_entry {
    int16_t event_no;  /* counted from 1 */
    uint8_t data[150]; /* the host's; copied unchanged */
} d5813_event_entry;

/* One entry of the mixed event table. */
typedef struct d5813_mix_entry {
    int16_t trace_no; /* slot whose event table holds the event */
    int16_t event_no; /* position of the event entry in that table */
    int16_t mix_no;   /* mixed event number */
} d5813_mix_entry;

/* The mixed event table: the count followed directly by the entries. */
typedef struct d5813_mix_table {
    int16_t mix_count;
    d5813_mix_entry entry[D5813_MIX_CAPACITY];
} d5813_mix_table;

typedef struct d5813_trace_record {
    uint8_t reserved_0[668];
    int32_t mcond_wavelen; /*   668 */
    int32_t zerocursor;    /*   672 linked */
    uint8_t reserved_676[312];
    int32_t mcond_wavelen2; /*   988 */
    int32_t mn_smpstr;      /*   992 linked */
    int32_t mn_smpend;      /*   996 linked */
    int32_t mn_smpres;      /*  1000 linked */
    uint8_t reserved_1004[4];
    int32_t mcond_pulse; /*  1008 linked */
    uint8_t reserved_1012[112];
    int32_t mcond_distance; /*  1124 linked */
    uint8_t reserved_1128[16];
    int32_t Asrch_thspl; /*  1144 */
    int32_t Asrch_thret; /*  1148 */
    int32_t Asrch_thfib; /*  1152 */
    int16_t at_lossnum;  /*  1156: start of errinfo */
    uint8_t errinfo_rest[18];
    d5813_event_entry eventtbl[D5813_MAX_EVENTS]; /* 1176: event entry 1 */
    uint8_t reserved_26408[132];
    int32_t mn_smppoint; /* 26540 linked */
    uint8_t reserved_26544[168];
    int16_t mcond_evtprc; /* 26712 */
    int16_t linked_cond;  /* 26714 */
    uint8_t wlninfo[4];   /* 26716: start of wlninfo */
    int32_t ior;          /* 26720: group index x 1e6 */
    uint8_t reserved_26724[92];
    int32_t mcond_bsl_bslcal; /* 26816 */
    uint8_t reserved_26820[8];
    int32_t sc_hscale; /* 26828 */
    int32_t sc_vscale; /* 26832 */
    int32_t sc_hshift; /* 26836 */
    int32_t sc_vshift; /* 26840 */
    uint8_t reserved_26844[16];
    uint8_t com_waveari[2]; /* 26860: start of com_waveari */
    int16_t aut_eventsel;   /* 26862: selection + 1 */
    uint8_t reserved_26864[8];
    int32_t mark_ast; /* 26872 */
    uint8_t reserved_26876[20];
    int16_t att1_newtuna; /* 26896: start of att1 */
    int16_t att1_kukansu; /* 26898 */
    uint8_t att1_rest[8];
    uint8_t att2[540];    /* 26908: start of att2 */
    uint8_t autozoom[96]; /* 27448: start of autozoom */
    int32_t sa_span;      /* 27544 */
    int32_t sa_loss;      /* 27548: thousandths of a dB */
    uint8_t reserved_27552[98];
    int16_t recall;   /* 27650 */
    uint32_t logdata; /* 27652: 4-byte address */
    uint32_t lindata; /* 27656: 4-byte address */
    uint8_t reserved_27660[12];
    int16_t unittype; /* 27672 */
    uint8_t reserved_27674[18];
    uint8_t autodata[D5813_AUTODATA_SIZE]; /* 27692 */
    uint8_t reserved_27756[2928];
    int16_t wdmMark; /* 30684 */
    uint8_t reserved_30686[2];
} d5813_trace_record;

/* The host's capability table; the library reads only these fields. */
typedef struct d5813_capa_table {
    uint8_t reserved_0[168];
    uint8_t range_count; /* 168 */
    uint8_t reserved_169[3];
    int32_t range_list[255]; /* 172 */
    uint8_t reserved_1192[540];
    uint8_t pulse_count; /* 1732 */
    uint8_t reserved_1733[3];
    uint32_t pulse_list[255]; /* 1736: tenths of the key's unit */
} d5813_capa_table;

/* --- Frame, registration and addresses ----------------------------------- */

D5813_API int16_t D5813_CALL d_ini_commem(void);
/* The loaded library's DATA5813_VERSION; compare with the header's. */
D5813_API int32_t D5813_CALL d5813_version(void);
/* Registers record in slot; writes the array addresses into the record's
 * logdata and lindata (their low 32 bits on 64-bit builds). A null record
 * empties the slot. Returns record. */
D5813_API void* D5813_CALL d_SetAddr5813(d5813_arg16 slot, void* record, void* logdata,
                                         void* lindata);
D5813_API void* D5813_CALL d_comdata(d5813_arg16 slot);
D5813_API void* D5813_CALL d_wlninfo(d5813_arg16 slot);
D5813_API void* D5813_CALL d_com_waveari(d5813_arg16 slot);
D5813_API void* D5813_CALL d_att1(d5813_arg16 slot);
D5813_API void* D5813_CALL d_att2(d5813_arg16 slot);
D5813_API void* D5813_CALL d_errinfo(d5813_arg16 slot);
D5813_API void* D5813_CALL d_eventtbl(d5813_arg16 slot);
D5813_API void* D5813_CALL d_autozoom(d5813_arg16 slot);
/* The record's logdata / lindata field as an address. On 64-bit builds the
 * high half registered with it is added while the field still holds the
 * registered low half. */
D5813_API void* D5813_CALL d_logdata(d5813_arg16 slot);
D5813_API void* D5813_CALL d_lindata(d5813_arg16 slot);

/* --- Parameter accessors: (slot, value, set) ------------------------------ */
/* A write returns the slot argument (whole for 32-bit fields, low 16 bits for
 * 16-bit fields); a read returns the field. */

D5813_API int32_t D5813_CALL d2_mcond_wavelen(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mcond_wavelen2(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mcond_bsl_bslcal(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_Asrch_thspl(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_Asrch_thret(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_Asrch_thfib(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_sc_hscale(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_sc_vscale(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_sc_hshift(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_sc_vshift(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mark_ast(d5813_arg16 slot, int32_t value, d5813_arg16 set);

/* Linked fields: broadcast to slots 0..3 when the addressed record's
 * linked_cond is exactly 1 (empty slots are skipped). */
D5813_API int32_t D5813_CALL d2_zerocursor(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mn_smpstr(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mn_smpend(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mn_smpres(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mn_smppoint(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mcond_distance(d5813_arg16 slot, int32_t value, d5813_arg16 set);
D5813_API int32_t D5813_CALL d2_mcond_pulse(d5813_arg16 slot, int32_t value, d5813_arg16 set);

D5813_API int16_t D5813_CALL d2_mcond_evtprc(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL d2_at_lossnum(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL d2_att1_newtuna(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL d2_att1_kukansu(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL d2_recall(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL d2_unittype(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_wdmMark(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/* Stored as selection + 1; reads 0 when nothing is stored. */
D5813_API int16_t D5813_CALL d2_aut_eventsel(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/* Copies the 64-byte autodata block out of (set 0) or into the record.
 * Always returns 0. */
D5813_API int16_t D5813_CALL d2_autodata(d5813_arg16 slot, void* buffer, d5813_arg16 set);

/* Common-block accessors: (value, set); a write returns the set flag. */
/* tunit reads 0 while view_mode is 2 or 3. */
D5813_API int16_t D5813_CALL d2_tunit(d5813_arg16 value, d5813_arg16 set);
/* The current trace slot of the sampling step and the event extracts. */
D5813_API int16_t D5813_CALL d2_dw_current(d5813_arg16 value, d5813_arg16 set);
/* view_mode, which decides what d2_tunit reads. */
D5813_API int16_t D5813_CALL d2_view_mode(d5813_arg16 value, d5813_arg16 set);

/* --- Distance conversion --------------------------------------------------- */

/* Time-of-flight count t to centimetres with the slot's ior. */
D5813_API double D5813_CALL d_disior(d5813_arg16 slot, int32_t t);
/* The same in a display unit: 0 km, 1 m, 2 kft, 3 ft, 4 mile, other: cm. */
D5813_API double D5813_CALL d_distiorap(d5813_arg16 slot, int32_t t, d5813_arg16 unit);

/* --- Ranges, scales and sampling --------------------------------------------- */

/* Copies the 17-entry scale list of the range covering range; 0 or -1. */
D5813_API int16_t D5813_CALL d2_distrange(int32_t range, int32_t* scales);
/* result[0] = scale, result[1] = sampling step, result[2] = point count for
 * the current trace's mn_smpres; 0, or -1 when range or scale is unknown. */
D5813_API int16_t D5813_CALL d2_distbun(int32_t range, int32_t scale, int32_t* result);
/* Positions in the host's capability table, or -1 (also while none is set). */
D5813_API int16_t D5813_CALL d_dis_no(int32_t key);
D5813_API int16_t D5813_CALL d_pul_no(int32_t key);
/* Makes the host's capability table known (null forgets it); returns table. */
D5813_API const void* D5813_CALL d_SetCapaAddr5813(const void* table);

/* --- Event tables and mixed events -------------------------------------- */

/* Address of the mixed event table (of mix_count). Exported as
 * _d_mixeventnum@0 and, under its own name, as _d_mixeventtable@0; C++ hosts
 * may also call it as d_mixeventnum(). */
D5813_API void* D5813_CALL d_mixeventtable(void);
D5813_API int16_t D5813_CALL d2_Mixeventnum(void);
/* Mix entry accessors; a negative index gives 0 (a null address). */
D5813_API void* D5813_CALL d_Deventtbl(d5813_arg16 index);
D5813_API int16_t D5813_CALL d_mixtracenum(d5813_arg16 index);
D5813_API int16_t D5813_CALL d_mixeventnum(d5813_arg16 index);
D5813_API int16_t D5813_CALL d_mixmixno(d5813_arg16 index);
/* Event extracts. mode 0: entries start+1.. of the current slot; mode 1: the
 * events of mix entries start..; other modes: the current slot's entries with
 * their mixed event numbers. entries gets addresses (dg_GetEventTable) or
 * 152-byte copies (dg_GetEventTable2). Null arrays are not written; elements
 * outside the tables are skipped. Always returns 0.
 * Element i of an array is skipped too when its byte offset, i times the
 * element size, exceeds PTRDIFF_MAX (2^31 - 1 on 32-bit builds): no array
 * can hold it. Arrays that overlap a record or the mixed event table get no
 * promise beyond this: each copy is made as by memmove, and the trace-mix
 * numbers are all looked up before any element is written. */
D5813_API int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                              void** entries, int16_t* numbers, int32_t* wavelens);
D5813_API int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                               void* entries, int16_t* numbers, int32_t* wavelens);

/* --- Search work areas ------------------------------------------------------ */

/* Area 0..203 of 258 32-bit words; null outside. */
D5813_API void* D5813_CALL d_autowork(d5813_arg16 area);
/* Copies area src onto area dst; returns dst (low 16 bits, sign-extended). */
D5813_API int32_t D5813_CALL d_SearworkCopy5813(d5813_arg16 dst, d5813_arg16 src);

/* --- Wavelength graph state --------------------------------------------------- */
/* Accessors return the field after the call; they write only on set == 1. */

D5813_API int16_t D5813_CALL dg_cdSelectGraph(d5813_arg16 selection, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_saSelectGraph(d5813_arg16 selection, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_cdSelectAprox(d5813_arg16 selection, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_cdSelectWavelenNo(d5813_arg16 selection, d5813_arg16 set);
/* Store the address of graph_data (451 doubles) into *data. */
D5813_API int16_t D5813_CALL dg_cdGraphData(double** data);
D5813_API int16_t D5813_CALL dg_saGraphData(double** data);
/* Copies the 451 graph values out. */
D5813_API int16_t D5813_CALL dg_cdGetGraphData(double* values);
/* The cursor, shared by both graph kinds (the dg_sa names are the same
 * functions as their dg_cd twins). */
D5813_API double D5813_CALL dg_cdCursolPositionW(double wavelength, d5813_arg16 set);
D5813_API double D5813_CALL dg_saCursolPositionW(double wavelength, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_cdCursolPositionP(d5813_arg16 position, d5813_arg16 set);
D5813_API int16_t D5813_CALL dg_saCursolPositionP(d5813_arg16 position, d5813_arg16 set);
/* Axis position p stands for p * 0.8 + 1300 nm. */
D5813_API int32_t D5813_CALL dg_WavelenToPosition(double wavelength);
D5813_API double D5813_CALL dg_PositionToWavelen(d5813_arg16 position);
/* The data range of the graph scale. */
D5813_API void D5813_CALL dg_cdMaxMin(double* max, double* min, d5813_arg16 set);
D5813_API void D5813_CALL dg_saMaxMin(double* max, double* min, d5813_arg16 set);
/* Four delay values: copied in on set == 1, out otherwise. */
D5813_API void D5813_CALL dg_cdGetDelay(double* delays, d5813_arg16 set);
D5813_API double D5813_CALL dg_cdWdmZeroBun(double value, d5813_arg16 set);
D5813_API double D5813_CALL dg_cdWdmSouBun(double value, d5813_arg16 set);
/* Address of the 3632-byte spectral-attenuation matrix area. */
D5813_API void* D5813_CALL dg_saMatrixData(void);

/* --- Graph scale and spectral attenuation ------------------------------------ */

/* Step and lower bound of five divisions over graph_max/graph_min. */
D5813_API void D5813_CALL dg_cdCalcGraphScale(double* step, double* lower);
D5813_API void D5813_CALL dg_saCalcGraphScale(double* step, double* lower);
/* dB/km of slots 0..3; D5813_SA_MARKER where no span is set. */
D5813_API void D5813_CALL dg_saGetSpectralAtt(double* att);

#ifdef __cplusplus
} /* extern "C" */

/* The two functions the host knows as d_mixeventnum. */
inline void* d_mixeventnum() { return d_mixeventtable(); }
#endif

/* --- Layout checks: the offsets are the library's interface --------------- */

#if defined(__cplusplus) && __cplusplus >= 201103L
#define D5813_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define D5813_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else /* C99 and C++98: a negative array size stops the build */
#define D5813_CAT2(a, b) a##b
#define D5813_CAT(a, b) D5813_CAT2(a, b)
#define D5813_STATIC_ASSERT(cond, msg) \
    typedef char D5813_CAT(d5813_layout_check_, __LINE__)[(cond) ? 1 : -1]
#endif
#define D5813_CHECK_FIELD(type, field, offset) \
    D5813_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " at " #offset)

D5813_CHECK_FIELD(d5813_event_entry, event_no, 0);
D5813_STATIC_ASSERT(sizeof(d5813_event_entry) == D5813_EVENT_ENTRY_SIZE, "event entry size");
D5813_CHECK_FIELD(d5813_mix_entry, trace_no, 0);
D5813_CHECK_FIELD(d5813_mix_entry, event_no, 2);
D5813_CHECK_FIELD(d5813_mix_entry, mix_no, 4);
D5813_STATIC_ASSERT(sizeof(d5813_mix_entry) == D5813_MIX_ENTRY_SIZE, "mix entry size");
D5813_CHECK_FIELD(d5813_mix_table, entry, 2);
D5813_STATIC_ASSERT(sizeof(d5813_mix_table) == 2 + 6 * D5813_MIX_CAPACITY, "mix table size");

D5813_CHECK_FIELD(d5813_trace_record, mcond_wavelen, 668);
D5813_CHECK_FIELD(d5813_trace_record, zerocursor, 672);
D5813_CHECK_FIELD(d5813_trace_record, mcond_wavelen2, 988);
D5813_CHECK_FIELD(d5813_trace_record, mn_smpstr, 992);
D5813_CHECK_FIELD(d5813_trace_record, mn_smpend, 996);
D5813_CHECK_FIELD(d5813_trace_record, mn_smpres, 1000);
D5813_CHECK_FIELD(d5813_trace_record, mcond_pulse, 1008);
D5813_CHECK_FIELD(d5813_trace_record, mcond_distance, 1124);
D5813_CHECK_FIELD(d5813_trace_record, Asrch_thspl, 1144);
D5813_CHECK_FIELD(d5813_trace_record, Asrch_thret, 1148);
D5813_CHECK_FIELD(d5813_trace_record, Asrch_thfib, 1152);
D5813_CHECK_FIELD(d5813_trace_record, at_lossnum, 1156);
D5813_CHECK_FIELD(d5813_trace_record, eventtbl, 1176);
D5813_CHECK_FIELD(d5813_trace_record, mn_smppoint, 26540);
D5813_CHECK_FIELD(d5813_trace_record, mcond_evtprc, 26712);
D5813_CHECK_FIELD(d5813_trace_record, linked_cond, 26714);
D5813_CHECK_FIELD(d5813_trace_record, wlninfo, 26716);
D5813_CHECK_FIELD(d5813_trace_record, ior, 26720);
D5813_CHECK_FIELD(d5813_trace_record, mcond_bsl_bslcal, 26816);
D5813_CHECK_FIELD(d5813_trace_record, sc_hscale, 26828);
D5813_CHECK_FIELD(d5813_trace_record, sc_vscale, 26832);
D5813_CHECK_FIELD(d5813_trace_record, sc_hshift, 26836);
D5813_CHECK_FIELD(d5813_trace_record, sc_vshift, 26840);
D5813_CHECK_FIELD(d5813_trace_record, com_waveari, 26860);
D5813_CHECK_FIELD(d5813_trace_record, aut_eventsel, 26862);
D5813_CHECK_FIELD(d5813_trace_record, mark_ast, 26872);
D5813_CHECK_FIELD(d5813_trace_record, att1_newtuna, 26896);
D5813_CHECK_FIELD(d5813_trace_record, att1_kukansu, 26898);
D5813_CHECK_FIELD(d5813_trace_record, att2, 26908);
D5813_CHECK_FIELD(d5813_trace_record, autozoom, 27448);
D5813_CHECK_FIELD(d5813_trace_record, sa_span, 27544);
D5813_CHECK_FIELD(d5813_trace_record, sa_loss, 27548);
D5813_CHECK_FIELD(d5813_trace_record, recall, 27650);
D5813_CHECK_FIELD(d5813_trace_record, logdata, 27652);
D5813_CHECK_FIELD(d5813_trace_record, lindata, 27656);
D5813_CHECK_FIELD(d5813_trace_record, unittype, 27672);
D5813_CHECK_FIELD(d5813_trace_record, autodata, 27692);
D5813_CHECK_FIELD(d5813_trace_record, wdmMark, 30684);
D5813_STATIC_ASSERT(offsetof(d5813_trace_record, wdmMark) + 2 == D5813_RECORD_MIN_SIZE,
                    "wdmMark is the last byte the library touches");
D5813_STATIC_ASSERT(sizeof(d5813_trace_record) == 30688, "record size, 4-byte aligned");

D5813_CHECK_FIELD(d5813_capa_table, range_count, 168);
D5813_CHECK_FIELD(d5813_capa_table, range_list, 172);
D5813_CHECK_FIELD(d5813_capa_table, pulse_count, 1732);
D5813_CHECK_FIELD(d5813_capa_table, pulse_list, 1736);

#endif /* DATA5813_H */
