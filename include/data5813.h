/**
 * @file data5813.h
 * @brief DATA5813: shared measurement memory of the instrument host.
 *
 * The host registers one trace record per wavelength in four trace slots; its
 * modules then reach measurement conditions, display settings, sampling
 * parameters, event tables and data arrays through these functions, which
 * read and write fixed byte offsets of the records. The library also does the
 * arithmetic every module must agree on to the last bit: time of flight to
 * distance, ranges and sampling steps, the wavelength-graph scale and the
 * spectral attenuation.
 *
 * Units used throughout:
 * - time-of-flight count: a signed 32-bit count of steps of 100 ps of round
 *   trip, 1.5 cm of fibre at an index of refraction of 1;
 * - cm: the base distance unit, and the unit of ranges, scales (cm per
 *   division), sampling steps and `mn_smpres`;
 * - ior: the group index of refraction times 1,000,000 (1.4682 is 1468200);
 * - loss: thousandths of a dB (mdB); attenuation: dB/km;
 * - wavelength: nm; axis position: 0..450 along the wavelength graphs,
 *   position p standing for 1300 + 0.8 p nm.
 *
 * Argument conventions:
 * - Every argument takes a 4-byte place (8 bytes for a double) on 32-bit x86;
 *   on x64 each takes one 8-byte register or stack place of the platform's
 *   one calling convention. Arguments of type d5813_arg16 are 16-bit values
 *   in a 32-bit integer: only their low 16 bits count (slot 65538 is slot 2).
 * - Parameter accessors take (slot, value, set): a set flag whose low 16 bits
 *   are nonzero writes, zero reads. Graph accessors (dg_cd / dg_sa) write only
 *   when the flag's low 16 bits are exactly 1. #D5813_WRITE and #D5813_READ
 *   mean the same to both.
 * - A slot outside 0..3, or one that holds no record, is ignored: the call has
 *   no effect and returns 0 (a null address for the address functions).
 * - Null caller addresses are never written or read. Copies between a host
 *   buffer and a record or the common block behave as memmove: the buffer
 *   may lie inside a record, graph_data or the mixed event table.
 * - Nothing is allocated, no call fails or reports an error except the
 *   lookups that return -1, and no call keeps anything between calls beyond
 *   the state named here. Calls that touch the same record or common-block
 *   field from several threads must be serialised by the host.
 *
 * Results and the floating-point environment:
 * - A 16-bit result (int16_t) is returned sign-extended in the whole return
 *   register, so hosts that declare it as a 32-bit integer (Visual Basic Long,
 *   Delphi Integer, P/Invoke int) read the same value: -3 as -3, and a write
 *   returning its slot argument 0x7fff0001 as 1.
 * - Real arithmetic is IEEE 754 binary64, each operation rounded in a fixed
 *   order, with no fused or x87 intermediates on any target; the graph
 *   scale's decimal exponent is decided exactly. A NaN or an overflow passed
 *   in is computed with, never trapped on.
 * - Every real result, and every integer taken from a real, is that of the
 *   default environment (round to nearest, no flush-to-zero or
 *   denormals-are-zero, exceptions masked) whatever rounding, precision,
 *   flush or exception masks the host has set, SSE and x87 alike. No call
 *   raises an exception the host has unmasked (Delphi's defaults included:
 *   x87 control word $1332, MXCSR $1900).
 *   What every call hands back: the x87 control word and status flags as
 *   the host left them, and MXCSR's control bits (masks, rounding, FTZ,
 *   DAZ) as the host left them. MXCSR's six flags: where the host's control
 *   bits differ from the default (0x1f80), the call loads the default and
 *   writes the host's exact MXCSR back, flags included; where they are the
 *   default, nothing is switched and the call's arithmetic may add flags
 *   (precision, underflow and the like; a flag that was set stays set), as
 *   after any C function, and with every exception masked none traps.
 *   On 32-bit x86 a double result comes back on the x87 stack; a stored
 *   signalling NaN comes back quiet (doubles passed in, and stored through
 *   pointers, keep their bits), and a subnormal one is a host's own store
 *   away from the underflow exception, if the host has unmasked it.
 *
 * 64-bit builds (the x64 DLL, Linux x86-64): addresses are 8 bytes wherever
 * they are results, arguments or elements of caller arrays (the entries of
 * dg_GetEventTable(), the cell of dg_cdGraphData()). The record's `logdata`
 * and `lindata` fields stay 4 bytes, as the record's layout is the same on
 * every target: d_SetAddr5813() stores the low 32 bits of each array
 * address there and keeps the whole address beside the slot, and
 * d_logdata() / d_lindata() give that whole address back while the field
 * still holds its low half, and otherwise the field's value (a host that
 * writes the field itself on a 64-bit build gets a 32-bit value back).
 * Registering a record that another slot also holds refreshes that slot's
 * kept addresses.
 *
 * Threads: the library takes no locks; which calls may run at once on
 * different threads is on the main page (Threads and slots).
 *
 * Compiles as C99 and as C++ (C++98 and later).
 */
#ifndef DATA5813_H
#define DATA5813_H

#include <stddef.h>
#include <stdint.h>

/** @defgroup constants Constants
 * Versions, sizes, markers and the named argument values.
 * @{ */

/** Major version: one major version is one ABI (record layout, export names, ordinals). */
#define DATA5813_VERSION_MAJOR 1
/** Minor version: additions that keep the ABI. */
#define DATA5813_VERSION_MINOR 0
/** Patch version: fixes. */
#define DATA5813_VERSION_PATCH 0
/** The version as one number, MAJOR * 10000 + MINOR * 100 + PATCH; d5813_version() gives the
 * loaded library's. */
#define DATA5813_VERSION \
    (DATA5813_VERSION_MAJOR * 10000 + DATA5813_VERSION_MINOR * 100 + DATA5813_VERSION_PATCH)

/** @} */

/** @def D5813_CALL
 * Calling convention of every export: `__stdcall` on 32-bit Windows, the
 * platform's default elsewhere (x64 Windows has one calling convention; its
 * DLL exports the plain C names at the 32-bit DLL's ordinals). */
#if defined(_WIN32) && !defined(_WIN64)
#define D5813_CALL __stdcall
#else
#define D5813_CALL
#endif

/** @def D5813_API
 * Marks the exports. On Windows the export list lives in the module-definition
 * file, so the library itself marks nothing and hosts import
 * (`__declspec(dllimport)`); elsewhere the library is built with hidden
 * visibility and only these declarations are exported. */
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

/** A 16-bit argument (trace slot, set flag, 16-bit value, index) in its 4-byte
 * argument place: only the low 16 bits count, as a signed 16-bit value. */
typedef int32_t d5813_arg16;

/** @addtogroup constants
 * @{ */

/** Bytes of a trace record the library may touch: the record must be at least this long (and
 * long enough for every event entry whose number the host passes). */
#define D5813_RECORD_MIN_SIZE 30686
/** Bytes of one event entry. */
#define D5813_EVENT_ENTRY_SIZE 152
/** Bytes of one mix entry. */
#define D5813_MIX_ENTRY_SIZE 6
/** Event entries 1..166 fit in a record, between byte 1176 and mn_smppoint. */
#define D5813_MAX_EVENTS 166
/** Mix entries 0..32767 fit in the mixed event table. */
#define D5813_MIX_CAPACITY 32768
/** Number of search work areas, 0..203. */
#define D5813_SEARCH_AREAS 204
/** 32-bit words of one search work area (1032 bytes). */
#define D5813_SEARCH_AREA_WORDS 258
/** Values of graph_data: axis positions 0..450, 1300..1660 nm. */
#define D5813_GRAPH_POINTS 451
/** Bytes of the spectral-attenuation matrix area. */
#define D5813_SA_MATRIX_SIZE 3632
/** Bytes of the autodata block that d2_autodata() moves. */
#define D5813_AUTODATA_SIZE 64
/** sa_span value meaning "no span" (0 means the same). */
#define D5813_NO_SPAN 2147483647
/** What dg_saGetSpectralAtt() stores for a slot without a span. */
#define D5813_SA_MARKER 2147483647.0

/** Set flag: read the field (any set flag whose low 16 bits are 0). */
#define D5813_READ 0
/** Set flag: write the field. Parameter accessors write on any nonzero low 16 bits; graph
 * accessors only on exactly 1, so pass this value to both. */
#define D5813_WRITE 1

/** d_distiorap() unit code: km. */
#define D5813_UNIT_KM 0
/** d_distiorap() unit code: m. */
#define D5813_UNIT_M 1
/** d_distiorap() unit code: kft (thousands of feet). */
#define D5813_UNIT_KFT 2
/** d_distiorap() unit code: ft. */
#define D5813_UNIT_FT 3
/** d_distiorap() unit code: statute mile. */
#define D5813_UNIT_MILE 4
/** d_distiorap() unit code for cm, the base distance; every code other than 0..4 (negative ones
 * too) gives cm as well. */
#define D5813_UNIT_CM 5

/** Extract mode of dg_GetEventTable() / dg_GetEventTable2(): the current slot's event entries
 * start + 1 .. start + count with their own event numbers. */
#define D5813_EXTRACT_TRACE 0
/** Extract mode: the events of mix entries start .. start + count - 1, each from the slot its
 * mix entry names, with their mixed event numbers. */
#define D5813_EXTRACT_MIXED 1
/** Extract mode: the current slot's entries as in #D5813_EXTRACT_TRACE, numbered with their
 * mixed event numbers. Every mode value other than 0 and 1 selects it too. */
#define D5813_EXTRACT_TRACE_MIX 2

/** view_mode at load (d2_view_mode()): d2_tunit() reads tunit as stored. The library gives
 * view_mode no meaning beyond the two values below; every value other than them reads tunit
 * the same way. */
#define D5813_VIEW_MODE_DEFAULT 0
/** view_mode in which d2_tunit() reads 0, whatever tunit holds. */
#define D5813_VIEW_MODE_NO_TUNIT 2
/** The second view_mode in which d2_tunit() reads 0. */
#define D5813_VIEW_MODE_NO_TUNIT_ALT 3

/** @} */

/** @defgroup records Records
 * The host's memory the library reads and writes at fixed offsets, its fields little-endian
 * int16 and int32 values.
 * @{ */

/** One event of a trace's event table (D5813_EVENT_ENTRY_SIZE bytes). Entry k (k from 1)
 * begins at record byte 1024 + 152 k. */
typedef struct d5813_event_entry {
    int16_t event_no;  /**< the event's number, counted from 1; the trace-mix extract compares
                            it with the mix entries' event_no */
    uint8_t data[150]; /**< the host's; the library copies them unchanged */
} d5813_event_entry;

/** One entry of the mixed event table (D5813_MIX_ENTRY_SIZE bytes). */
typedef struct d5813_mix_entry {
    int16_t trace_no; /**< trace slot 0..3 whose event table holds the event */
    int16_t event_no; /**< position (from 1) of the event entry in that table */
    int16_t mix_no;   /**< mixed event number under which the event is listed */
} d5813_mix_entry;

/** The mixed event table in the common block, at the address d_mixeventtable() returns: the
 * count followed directly by the entries. The host writes it; the library only reads it. */
typedef struct d5813_mix_table {
    int16_t mix_count; /**< mix entries in use, read by d2_Mixeventnum() and the trace-mix
                            extract; 0 at load */
    d5813_mix_entry entry[D5813_MIX_CAPACITY]; /**< mix entries 0..32767 */
} d5813_mix_table;

/**
 * A trace record: allocated, owned and mostly filled by the host, at least
 * D5813_RECORD_MIN_SIZE bytes (and large enough for every event entry whose
 * number the host passes). Bytes between the named fields belong to the host.
 * The offsets are the library's interface and are checked at compile time.
 *
 * @verbatim
   offset  field              offset  field
      668  mcond_wavelen       26720  ior (inside wlninfo)
      672  zerocursor  (L)     26816  mcond_bsl_bslcal
      988  mcond_wavelen2      26828  sc_hscale .. 26840 sc_vshift
      992  mn_smpstr   (L)     26860  com_waveari block
      996  mn_smpend   (L)     26862  aut_eventsel (value + 1)
     1000  mn_smpres   (L)     26872  mark_ast
     1008  mcond_pulse (L)     26896  att1 block: att1_newtuna, att1_kukansu
     1124  mcond_distance (L)  26908  att2 block
     1144  Asrch_thspl/thret/  27448  autozoom block
           thfib               27544  sa_span, 27548 sa_loss
     1156  errinfo: at_lossnum 27650  recall
     1176  event entry 1       27652  logdata, 27656 lindata
           (entry k at         27672  unittype
            1024 + 152 k)      27692  autodata (64 bytes)
    26540  mn_smppoint (L)     30684  wdmMark
    26712  mcond_evtprc
    26714  linked_cond
    26716  wlninfo block
   @endverbatim
 *
 * (L): linked field, written into all four slots when the addressed record's
 * linked_cond is 1.
 */
typedef struct d5813_trace_record {
    uint8_t reserved_0[668];   /**< the host's */
    int32_t mcond_wavelen;     /**< 668: the trace's wavelength (nm); d2_mcond_wavelen() */
    int32_t zerocursor;        /**< 672: position of the zero cursor; d2_zerocursor(), linked */
    uint8_t reserved_676[312]; /**< the host's */
    int32_t mcond_wavelen2;    /**< 988: second wavelength value; d2_mcond_wavelen2() */
    int32_t mn_smpstr;         /**< 992: sampling start; d2_mn_smpstr(), linked */
    int32_t mn_smpend;         /**< 996: sampling end; d2_mn_smpend(), linked */
    int32_t mn_smpres;         /**< 1000: sampling resolution in cm, signed; d2_mn_smpres(), linked;
                                    read by d2_distbun() for the current slot */
    uint8_t reserved_1004[4];  /**< the host's */
    int32_t mcond_pulse;       /**< 1008: pulse width; d2_mcond_pulse(), linked */
    uint8_t reserved_1012[112]; /**< the host's */
    int32_t mcond_distance;     /**< 1124: distance range in cm; d2_mcond_distance(), linked */
    uint8_t reserved_1128[16];  /**< the host's */
    int32_t Asrch_thspl;        /**< 1144: automatic search threshold; d2_Asrch_thspl() */
    int32_t Asrch_thret;        /**< 1148: automatic search threshold; d2_Asrch_thret() */
    int32_t Asrch_thfib;        /**< 1152: automatic search threshold; d2_Asrch_thfib() */
    int16_t at_lossnum;         /**< 1156: first 16 bits of the errinfo block; d2_at_lossnum() */
    uint8_t errinfo_rest[18];   /**< rest of errinfo, the host's; d_errinfo() hands out 1156 */
    d5813_event_entry eventtbl[D5813_MAX_EVENTS]; /**< 1176: event entries 1..166 (element i is
                                                       entry i + 1); d_eventtbl() */
    uint8_t reserved_26408[132];                  /**< the host's */
    int32_t mn_smppoint;         /**< 26540: number of sampling points; d2_mn_smppoint(), linked */
    uint8_t reserved_26544[168]; /**< the host's */
    int16_t mcond_evtprc;        /**< 26712: event processing condition; d2_mcond_evtprc() */
    int16_t linked_cond; /**< 26714: 1 links the record (its linked fields are written into all
                              four slots); written only by the host */
    uint8_t wlninfo[4];  /**< 26716: start of the wlninfo block, the host's; d_wlninfo() */
    int32_t ior; /**< 26720: group index of refraction x 1,000,000, signed; written by the host,
                      read by d_disior() and d_distiorap() */
    uint8_t reserved_26724[92]; /**< the host's */
    int32_t mcond_bsl_bslcal;   /**< 26816: measurement condition; d2_mcond_bsl_bslcal() */
    uint8_t reserved_26820[8];  /**< the host's */
    int32_t sc_hscale;          /**< 26828: horizontal scale in cm/div; d2_sc_hscale() */
    int32_t sc_vscale;          /**< 26832: vertical scale; d2_sc_vscale() */
    int32_t sc_hshift;          /**< 26836: horizontal shift; d2_sc_hshift() */
    int32_t sc_vshift;          /**< 26840: vertical shift; d2_sc_vshift() */
    uint8_t reserved_26844[16]; /**< the host's */
    uint8_t com_waveari[2];     /**< 26860: start of the com_waveari block, the host's;
                                     d_com_waveari() */
    int16_t aut_eventsel;       /**< 26862: automatic event selection + 1 (0: nothing stored);
                                     d2_aut_eventsel() */
    uint8_t reserved_26864[8];  /**< the host's */
    int32_t mark_ast;           /**< 26872: marker value; d2_mark_ast() */
    uint8_t reserved_26876[20]; /**< the host's */
    int16_t att1_newtuna;       /**< 26896: first 16 bits of the att1 block; d2_att1_newtuna() */
    int16_t att1_kukansu;       /**< 26898: second 16 bits of att1; d2_att1_kukansu() */
    uint8_t att1_rest[8];       /**< rest of att1, the host's; d_att1() hands out 26896 */
    uint8_t att2[540];          /**< 26908: the att2 block, the host's; d_att2() */
    uint8_t autozoom[96];       /**< 27448: the autozoom block, the host's; d_autozoom() */
    int32_t sa_span;            /**< 27544: span of the spectral attenuation, a time-of-flight count
                                     (0 or D5813_NO_SPAN: none); read by dg_saGetSpectralAtt() */
    int32_t sa_loss;            /**< 27548: loss over that span in thousandths of a dB; read by
                                     dg_saGetSpectralAtt() */
    uint8_t reserved_27552[98]; /**< the host's */
    int16_t recall;             /**< 27650: recall setting; d2_recall() */
    uint32_t logdata;           /**< 27652: 4-byte address of the log data array, written by
                                     d_SetAddr5813() (low 32 bits on 64-bit builds) */
    uint32_t lindata;           /**< 27656: 4-byte address of the lin data array, written by
                                     d_SetAddr5813() (low 32 bits on 64-bit builds) */
    uint8_t reserved_27660[12]; /**< the host's */
    int16_t unittype;           /**< 27672: unit type; d2_unittype() */
    uint8_t reserved_27674[18]; /**< the host's */
    uint8_t autodata[D5813_AUTODATA_SIZE]; /**< 27692: 64 bytes moved whole by d2_autodata() */
    uint8_t reserved_27756[2928];          /**< the host's */
    int16_t wdmMark;                       /**< 30684: WDM mark; dg_wdmMark() */
    uint8_t reserved_30686[2]; /**< padding to a 4-byte size; the library never touches it */
} d5813_trace_record;

/** The host's capability table, made known with d_SetCapaAddr5813(); the library reads only
 * these fields. */
typedef struct d5813_capa_table {
    uint8_t reserved_0[168];    /**< the host's */
    uint8_t range_count;        /**< 168: entries of range_list, 0..255 */
    uint8_t reserved_169[3];    /**< the host's */
    int32_t range_list[255];    /**< 172: distance ranges, compared for equality by d_dis_no() */
    uint8_t reserved_1192[540]; /**< the host's */
    uint8_t pulse_count;        /**< 1732: entries of pulse_list, 0..255 */
    uint8_t reserved_1733[3];   /**< the host's */
    uint32_t pulse_list[255];   /**< 1736: pulse widths in tenths of the unit of the key of
                                     d_pul_no() */
} d5813_capa_table;

/** @} */

/** @defgroup frame Frame, registration and addresses
 * The slot table of four trace slots and the addresses of a record's blocks.
 * @{ */

/** Makes the common block the working block. The block is ready from load and is never
 * cleared, so this call changes nothing; hosts call it once before anything else, as they
 * always have.
 * @return 0, on every call. */
D5813_API int16_t D5813_CALL d_ini_commem(void);
/** The version of the loaded library.
 * @return its #DATA5813_VERSION (MAJOR * 10000 + MINOR * 100 + PATCH); compare it with the
 *         header's to find a library older or newer than the header a host was built with. */
D5813_API int32_t D5813_CALL d5813_version(void);
#ifdef D5813_TEST_EXTRA_EXPORT
/* Test builds only (D5813_TEST_EXTRA_EXPORT): an export that has no cases, to show that the
 * checks name it. */
D5813_API int32_t D5813_CALL d5813_extra_probe(int32_t value);
#endif
/** Registers a trace record in a slot, replacing what the slot held.
 * @param slot trace slot 0..3 (low 16 bits); any other slot is ignored
 * @param record the record, at least #D5813_RECORD_MIN_SIZE bytes; null empties the slot
 * @param logdata address of the trace's logarithmic data array (the host's)
 * @param lindata address of the trace's linear data array (the host's)
 * @return record (null for an ignored slot).
 * @par Writes
 * the slot table entry, and the record's `logdata` and `lindata` fields (the low 32 bits of
 * the addresses on 64-bit builds); nothing else of the record. */
D5813_API void* D5813_CALL d_SetAddr5813(d5813_arg16 slot, void* record, void* logdata,
                                         void* lindata);
/** Address of the slot's record (the `comdata` block, byte 0).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the registered record; null for an empty slot or one outside 0..3.
 * @par Reads
 * the slot table only (the record is not read), as do all the address functions. */
D5813_API void* D5813_CALL d_comdata(d5813_arg16 slot);
/** Address of the slot's `wlninfo` block (record + 26716; `ior` lies at its byte 4).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_wlninfo(d5813_arg16 slot);
/** Address of the slot's `com_waveari` block (record + 26860).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_com_waveari(d5813_arg16 slot);
/** Address of the slot's `att1` block (record + 26896).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_att1(d5813_arg16 slot);
/** Address of the slot's `att2` block (record + 26908).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_att2(d5813_arg16 slot);
/** Address of the slot's `errinfo` block (record + 1156; `at_lossnum` is its first 16 bits).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_errinfo(d5813_arg16 slot);
/** Address of the slot's event table, which is event entry 1 (record + 1176).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_eventtbl(d5813_arg16 slot);
/** Address of the slot's `autozoom` block (record + 27448).
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the address; null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_autozoom(d5813_arg16 slot);
/** The slot's logarithmic data array, as registered.
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the record's `logdata` field as it stands now, as an address. On 64-bit builds the
 *         high half registered with it is added while the field still holds the registered
 *         low half. Null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_logdata(d5813_arg16 slot);
/** The slot's linear data array, as registered.
 * @param slot trace slot 0..3 (low 16 bits)
 * @return the record's `lindata` field as it stands now, as an address. On 64-bit builds the
 *         high half registered with it is added while the field still holds the registered
 *         low half. Null for an empty slot or one outside 0..3. */
D5813_API void* D5813_CALL d_lindata(d5813_arg16 slot);

/** @} */

/** @defgroup params Parameter accessors
 * One get/set accessor per field of the trace record, and three of the common block.
 *
 * Every trace-record accessor takes (slot, value, set):
 * - slot: trace slot 0..3 (low 16 bits);
 * - value: the value to write, whole for 32-bit fields, its low 16 bits for 16-bit fields;
 *   ignored on a read;
 * - set: a set flag whose low 16 bits are nonzero (#D5813_WRITE) writes, zero (#D5813_READ)
 *   reads.
 *
 * A read returns the field in its own width and writes nothing. A write returns the slot
 * argument: all 32 bits of it for a 32-bit field, its low 16 bits for a 16-bit field. A slot
 * outside 0..3 or without a record returns 0 and writes nothing.
 *
 * The seven linked fields (`zerocursor`, `mn_smpstr`, `mn_smpend`, `mn_smpres`,
 * `mn_smppoint`, `mcond_distance`, `mcond_pulse`) are written into the records of slots 0 to
 * 3, in that order, when the addressed record's `linked_cond` is exactly 1 (empty slots are
 * skipped); otherwise into the addressed record alone. A read returns the addressed record's
 * own value.
 * @{ */

/** `mcond_wavelen` (byte 668): the trace's wavelength in nm, never broadcast.
 * @param slot trace slot 0..3
 * @param value wavelength in nm, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mcond_wavelen(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mcond_wavelen2` (byte 988): a second wavelength value of the conditions, never broadcast.
 * @param slot trace slot 0..3
 * @param value the value, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mcond_wavelen2(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mcond_bsl_bslcal` (byte 26816): a measurement condition, passed through unchanged.
 * @param slot trace slot 0..3
 * @param value the value, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mcond_bsl_bslcal(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `Asrch_thspl` (byte 1144): a threshold of the host's automatic event search.
 * @param slot trace slot 0..3
 * @param value the threshold in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_Asrch_thspl(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `Asrch_thret` (byte 1148): a threshold of the host's automatic event search.
 * @param slot trace slot 0..3
 * @param value the threshold in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_Asrch_thret(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `Asrch_thfib` (byte 1152): a threshold of the host's automatic event search.
 * @param slot trace slot 0..3
 * @param value the threshold in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_Asrch_thfib(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `sc_hscale` (byte 26828): the display's horizontal scale in cm per division.
 * @param slot trace slot 0..3
 * @param value the scale in cm/div (a scale of d2_distrange()'s list, as the host picks it)
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_sc_hscale(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `sc_vscale` (byte 26832): the display's vertical scale.
 * @param slot trace slot 0..3
 * @param value the scale in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_sc_vscale(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `sc_hshift` (byte 26836): the display's horizontal shift.
 * @param slot trace slot 0..3
 * @param value the shift in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_sc_hshift(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `sc_vshift` (byte 26840): the display's vertical shift.
 * @param slot trace slot 0..3
 * @param value the shift in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_sc_vshift(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mark_ast` (byte 26872): the marker value.
 * @param slot trace slot 0..3
 * @param value the marker in the host's unit, written whole
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mark_ast(d5813_arg16 slot, int32_t value, d5813_arg16 set);

/** `zerocursor` (byte 672), linked: position of the zero cursor.
 * @param slot trace slot 0..3
 * @param value the position in the host's unit, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_zerocursor(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mn_smpstr` (byte 992), linked: the sampling start.
 * @param slot trace slot 0..3
 * @param value the sampling start, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mn_smpstr(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mn_smpend` (byte 996), linked: the sampling end.
 * @param slot trace slot 0..3
 * @param value the sampling end, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mn_smpend(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mn_smpres` (byte 1000), linked: the sampling resolution in cm, which d2_distbun() reads
 * for the current slot.
 * @param slot trace slot 0..3
 * @param value the resolution in cm, signed, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mn_smpres(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mn_smppoint` (byte 26540), linked: the number of sampling points.
 * @param slot trace slot 0..3
 * @param value the point count, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mn_smppoint(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mcond_distance` (byte 1124), linked: the distance range in cm.
 * @param slot trace slot 0..3
 * @param value the range in cm, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mcond_distance(d5813_arg16 slot, int32_t value, d5813_arg16 set);
/** `mcond_pulse` (byte 1008), linked: the pulse width.
 * @param slot trace slot 0..3
 * @param value the pulse width in the host's unit, written whole
 * @param set nonzero writes (into all four records when this one's linked_cond is 1), zero reads
 * @return the addressed record's field; on a write the slot argument. */
D5813_API int32_t D5813_CALL d2_mcond_pulse(d5813_arg16 slot, int32_t value, d5813_arg16 set);

/** `mcond_evtprc` (byte 26712, 16-bit): the event processing condition.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_mcond_evtprc(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `at_lossnum` (byte 1156, 16-bit): the first 16 bits of the errinfo block.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_at_lossnum(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `att1_newtuna` (byte 26896, 16-bit): the first 16 bits of the att1 block.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_att1_newtuna(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `att1_kukansu` (byte 26898, 16-bit): the second 16 bits of the att1 block.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_att1_kukansu(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `recall` (byte 27650, 16-bit): the recall setting.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_recall(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `unittype` (byte 27672, 16-bit): the unit type.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL d2_unittype(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `wdmMark` (byte 30684, 16-bit): the WDM mark, the last bytes the library touches.
 * @param slot trace slot 0..3
 * @param value the value; its low 16 bits are written
 * @param set nonzero writes, zero reads
 * @return the field; on a write the slot argument's low 16 bits. */
D5813_API int16_t D5813_CALL dg_wdmMark(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `aut_eventsel` (byte 26862, 16-bit): the automatic event selection, stored plus one so
 * that 0 means nothing is stored.
 * @param slot trace slot 0..3
 * @param value the selection; the low 16 bits of value + 1 are written (0 and -1 both read
 *        back as 0)
 * @param set nonzero writes, zero reads
 * @return the stored value minus 1, or 0 when it is 0; on a write the slot argument's low 16
 *         bits. */
D5813_API int16_t D5813_CALL d2_aut_eventsel(d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set);
/** `autodata` (byte 27692): copies the 64-byte block out of or into the record, unchanged.
 * @param slot trace slot 0..3
 * @param buffer the caller's #D5813_AUTODATA_SIZE bytes, at any alignment; null copies nothing
 * @param set nonzero copies the buffer into the record, zero copies the record's block out
 * @return 0, always. */
D5813_API int16_t D5813_CALL d2_autodata(d5813_arg16 slot, void* buffer, d5813_arg16 set);

/** Common block `tunit`. A write does not look at view_mode.
 * @param value the value to write; its low 16 bits are stored
 * @param set nonzero writes, zero reads
 * @return on a read 0 while view_mode is #D5813_VIEW_MODE_NO_TUNIT or
 *         #D5813_VIEW_MODE_NO_TUNIT_ALT, else tunit; on a write the set flag's low 16 bits. */
D5813_API int16_t D5813_CALL d2_tunit(d5813_arg16 value, d5813_arg16 set);
/** Common block `dw_current`: the current trace slot, used by d2_distbun() and by the trace
 * and trace-mix extracts; 0 at load. Not compared with 0..3: a current slot outside it, or
 * empty, makes those calls refuse (-1) or skip their elements.
 * @param value the slot to make current; its low 16 bits are stored
 * @param set nonzero writes, zero reads
 * @return dw_current; on a write the set flag's low 16 bits. */
D5813_API int16_t D5813_CALL d2_dw_current(d5813_arg16 value, d5813_arg16 set);
/** Common block `view_mode`, which decides what d2_tunit() reads; nothing else writes it.
 * @param value a view mode (#D5813_VIEW_MODE_DEFAULT, #D5813_VIEW_MODE_NO_TUNIT, ...); its low
 *        16 bits are stored
 * @param set nonzero writes, zero reads
 * @return view_mode; on a write the set flag's low 16 bits. */
D5813_API int16_t D5813_CALL d2_view_mode(d5813_arg16 value, d5813_arg16 set);

/** @} */

/** @defgroup distance Distance conversion
 * Time-of-flight count to distance with the slot's `ior`, each product and quotient rounded
 * to a double in the order given: cm = (t * 1.5) / (ior * 0.000001).
 * @{ */

/** Base distance of a time-of-flight count, in cm.
 * @param slot trace slot 0..3 whose record's `ior` is used
 * @param t time-of-flight count, signed (100 ps of round trip, 1.5 cm at index 1)
 * @return (t * 1.5) / (ior * 0.000001) in cm. An ior of 0 gives an infinity with the sign of
 *         t, or NaN when t is 0 as well. 0.0 for an empty slot or one outside 0..3.
 * @par Reads
 * the record's `ior`; writes nothing. */
D5813_API double D5813_CALL d_disior(d5813_arg16 slot, int32_t t);
/** The distance of d_disior() in a display unit.
 * @param slot trace slot 0..3 whose record's `ior` is used
 * @param t time-of-flight count, signed
 * @param unit unit code: #D5813_UNIT_KM, #D5813_UNIT_M, #D5813_UNIT_KFT, #D5813_UNIT_FT,
 *        #D5813_UNIT_MILE; any other value (#D5813_UNIT_CM, negative ones too) gives cm
 * @return cm * 0.00001 (km), cm * 0.01 (m), (cm * 3.2808399) * 0.00001 (kft),
 *         (cm * 3.2808399) * 0.01 (ft), (cm * 0.000001) * 6.213711922 (mile), or cm. 0.0 for
 *         an empty slot or one outside 0..3.
 * @par Reads
 * the record's `ior`; writes nothing. */
D5813_API double D5813_CALL d_distiorap(d5813_arg16 slot, int32_t t, d5813_arg16 unit);

/** @} */

/** @defgroup ranges Ranges, scales and sampling
 * The ten distance ranges (100000 .. 40000000 cm) with the scales each admits, and lookups in
 * the host's capability table.
 * @{ */

/** The scale list of the first range at or above a distance.
 * @param range distance in cm, signed (0 and negative ones choose the first range)
 * @param scales the caller's 17 int32 (any alignment): the range's scales in cm per division,
 *        largest (the range's tenth) first, followed by -1 fillers; null is not written
 * @return 0; -1 for a range above 40000000 cm, with scales untouched. */
D5813_API int16_t D5813_CALL d2_distrange(int32_t range, int32_t* scales);
/** Sampling step and point count of a scale for the current trace's resolution.
 * @param range distance in cm; chooses the range as d2_distrange() does
 * @param scale cm per division; must be one of that range's list
 * @param result the caller's 3 int32 (any alignment): [0] the scale, echoed in every case;
 *        [1] the sampling step in cm, the multiple of c = scale / 50 nearest to `mn_smpres`
 *        (halves up), never less than c; [2] the point count 10 * scale / step + 1, or 501
 *        when that reaches 500. Null is not written.
 * @return 0; -1 when the range is above 40000000 cm, the scale is not in its list, or
 *         dw_current names no registered record ([1] and [2] are then untouched). A step
 *         beyond int32 (`mn_smpres` near 2^31) becomes the largest multiple of c that fits.
 * @par Reads
 * `dw_current` and that slot's `mn_smpres`. */
D5813_API int16_t D5813_CALL d2_distbun(int32_t range, int32_t scale, int32_t* result);
/** Position of a distance range in the capability table.
 * @param key the range, compared for equality with `range_list`
 * @return the first index 0..range_count - 1 whose entry equals key; -1 when none does or no
 *         table is known. */
D5813_API int16_t D5813_CALL d_dis_no(int32_t key);
/** Position of a pulse width in the capability table.
 * @param key the pulse width, in the unit of which the table's entries are tenths
 * @return the first index 0..pulse_count - 1 whose entry / 10 (unsigned, truncated) equals
 *         key; -1 when none does (a negative key never does) or no table is known. */
D5813_API int16_t D5813_CALL d_pul_no(int32_t key);
/** Makes the host's capability table known to d_dis_no() and d_pul_no(); kept as an address
 * only, read at each lookup.
 * @param table a #d5813_capa_table the host keeps alive while it is known; null forgets it
 * @return table. */
D5813_API const void* D5813_CALL d_SetCapaAddr5813(const void* table);

/** @} */

/** @defgroup events Event tables and mixed events
 * The event entries of each record, the mixed event table in the common block and the two
 * event extracts.
 * @{ */

/** Address of the mixed event table (a #d5813_mix_table, at its mix_count), which the host
 * writes. Exported as `_d_mixeventnum@0` and, under its own name, as `_d_mixeventtable@0`;
 * C++ hosts may also call it as `d_mixeventnum()`. The x64 DLL, whose names carry no
 * argument bytes, exports it as `d_mixeventtable` and at ordinal 49 without a name: there
 * `d_mixeventnum` is the one with an index.
 * @return the table's address, the same for the life of the process. */
D5813_API void* D5813_CALL d_mixeventtable(void);
/** The mixed event table's count.
 * @return mix_count, 0 until the host writes it. */
D5813_API int16_t D5813_CALL d2_Mixeventnum(void);
/** Address of a mix entry.
 * @param index mix entry 0..32767 (low 16 bits), not compared with mix_count
 * @return the table's address + 2 + 6 index; null for a negative index. */
D5813_API void* D5813_CALL d_Deventtbl(d5813_arg16 index);
/** `trace_no` of a mix entry.
 * @param index mix entry 0..32767 (low 16 bits), not compared with mix_count
 * @return the field; 0 for a negative index. */
D5813_API int16_t D5813_CALL d_mixtracenum(d5813_arg16 index);
/** `event_no` of a mix entry (exported as `_d_mixeventnum@4`; `d_mixeventnum` on x64).
 * @param index mix entry 0..32767 (low 16 bits), not compared with mix_count
 * @return the field; 0 for a negative index. */
D5813_API int16_t D5813_CALL d_mixeventnum(d5813_arg16 index);
/** `mix_no` of a mix entry.
 * @param index mix entry 0..32767 (low 16 bits), not compared with mix_count
 * @return the field; 0 for a negative index. */
D5813_API int16_t D5813_CALL d_mixmixno(d5813_arg16 index);
/** Event extract with entry addresses.
 *
 * For i = 0 .. count - 1, element i is, by mode:
 * - #D5813_EXTRACT_TRACE (0): event entry start + 1 + i of the current slot (dw_current), its
 *   own event_no, and that record's `mcond_wavelen`;
 * - #D5813_EXTRACT_MIXED (1): mix entry start + i names a slot and an entry of it; that entry,
 *   the mix entry's mix_no, and the named record's `mcond_wavelen` (mix_count is not read);
 * - any other mode (#D5813_EXTRACT_TRACE_MIX): the entry as in mode 0; its number is the
 *   mix_no of the last of mix entries 0 .. mix_count - 1 that names the current slot and the
 *   entry's event_no, and is left as the caller had it when none does.
 *
 * @param mode extract mode, all 32 bits count
 * @param start first element's position: entry start + 1 (modes 0, 2) or mix entry start (1)
 * @param count number of elements; 0 or negative writes nothing
 * @param entries the caller's count addresses: each element's event entry inside its record;
 *        null is not written
 * @param numbers the caller's count int16: event numbers (mode 0) or mixed event numbers;
 *        null is not written
 * @param wavelens the caller's count int32: the `mcond_wavelen` (nm) of each element's
 *        record; null is not written
 * @return 0, always.
 * @par Outside its limits
 * elements whose entry lies outside 1..166, whose mix entry lies outside 0..32767, or whose
 * slot is empty or outside 0..3 are skipped: their array elements keep what the caller left.
 * Element i is skipped too when its byte offset, i times the element size, exceeds
 * PTRDIFF_MAX (2^31 - 1 on 32-bit builds): no array can hold it. Arrays may lie at any
 * alignment. Arrays that overlap a record or the mixed event table get no promise beyond
 * this: each copy is made as by memmove, and the trace-mix numbers are all looked up before
 * any element is written.
 * @par Reads
 * `dw_current`, the mixed event table, event entries and `mcond_wavelen`; writes only the
 * caller's arrays. */
D5813_API int32_t D5813_CALL dg_GetEventTable(int32_t mode, int32_t start, int32_t count,
                                              void** entries, int16_t* numbers, int32_t* wavelens);
/** Event extract with entry copies: as dg_GetEventTable(), but element i of entries receives
 * the 152 bytes of the event entry at byte 152 i.
 * @param mode extract mode, all 32 bits count (#D5813_EXTRACT_TRACE, #D5813_EXTRACT_MIXED,
 *        any other: #D5813_EXTRACT_TRACE_MIX)
 * @param start first element's position, as for dg_GetEventTable()
 * @param count number of elements; 0 or negative writes nothing
 * @param entries the caller's count * #D5813_EVENT_ENTRY_SIZE bytes; null is not written
 * @param numbers the caller's count int16; null is not written
 * @param wavelens the caller's count int32 (nm); null is not written
 * @return 0, always; elements outside the tables are skipped as by dg_GetEventTable(). */
D5813_API int32_t D5813_CALL dg_GetEventTable2(int32_t mode, int32_t start, int32_t count,
                                               void* entries, int16_t* numbers, int32_t* wavelens);

/** @} */

/** @defgroup search Search work areas
 * 204 areas of 258 32-bit words in the library's static memory, zero at load, for the host's
 * automatic search; independent of the slots and of d_ini_commem().
 * @{ */

/** Address of a search work area.
 * @param area area 0..203 (low 16 bits)
 * @return its first word, table start + 1032 * area; null outside 0..203. */
D5813_API void* D5813_CALL d_autowork(d5813_arg16 area);
/** Copies one search work area onto another.
 * @param dst area 0..203 written (low 16 bits)
 * @param src area 0..203 read (low 16 bits)
 * @return dst's low 16 bits, sign-extended; nothing is copied when either lies outside
 *         0..203. */
D5813_API int32_t D5813_CALL d_SearworkCopy5813(d5813_arg16 dst, d5813_arg16 src);

/** @} */

/** @defgroup graphs Wavelength graph state
 * State of the dispersion (dg_cd) and spectral-attenuation (dg_sa) graphs in the common
 * block, all zero at load. Graph accessors write only on a set flag of exactly 1
 * (#D5813_WRITE); every other value reads. The dg_sa cursor and data-range functions are
 * second exports of their dg_cd twins: both graph kinds share one cursor, one data range and
 * one curve.
 * @{ */

/** `cd_graph_sel`: the selected dispersion graph.
 * @param selection the selection; its low 16 bits are stored
 * @param set 1 writes, every other value reads
 * @return cd_graph_sel after the call. */
D5813_API int16_t D5813_CALL dg_cdSelectGraph(d5813_arg16 selection, d5813_arg16 set);
/** `sa_graph_sel`: the selected spectral-attenuation graph.
 * @param selection the selection; its low 16 bits are stored
 * @param set 1 writes, every other value reads
 * @return sa_graph_sel after the call. */
D5813_API int16_t D5813_CALL dg_saSelectGraph(d5813_arg16 selection, d5813_arg16 set);
/** `cd_aprox`: the selected dispersion approximation.
 * @param selection the selection; its low 16 bits are stored
 * @param set 1 writes, every other value reads
 * @return cd_aprox after the call. */
D5813_API int16_t D5813_CALL dg_cdSelectAprox(d5813_arg16 selection, d5813_arg16 set);
/** `cd_wavelen_no`: the selected wavelength number.
 * @param selection the selection; its low 16 bits are stored
 * @param set 1 writes, every other value reads
 * @return cd_wavelen_no after the call. */
D5813_API int16_t D5813_CALL dg_cdSelectWavelenNo(d5813_arg16 selection, d5813_arg16 set);
/** Hands out `graph_data`, the #D5813_GRAPH_POINTS doubles of the graph curve (element p at
 * axis position p), which the host fills.
 * @param data the caller's pointer variable, which receives the address; null is not written
 * @return cd_graph_sel. */
D5813_API int16_t D5813_CALL dg_cdGraphData(double** data);
/** Hands out the same `graph_data` as dg_cdGraphData().
 * @param data the caller's pointer variable, which receives the address; null is not written
 * @return sa_graph_sel. */
D5813_API int16_t D5813_CALL dg_saGraphData(double** data);
/** Copies the 451 values of `graph_data` out, in position order.
 * @param values the caller's #D5813_GRAPH_POINTS doubles; null is not written
 * @return cd_graph_sel. */
D5813_API int16_t D5813_CALL dg_cdGetGraphData(double* values);
/** `cursor_wavelen`: the graph cursor in nm, shared by both graph kinds.
 * @param wavelength the cursor in nm, stored unchanged
 * @param set 1 writes, every other value reads
 * @return cursor_wavelen after the call. */
D5813_API double D5813_CALL dg_cdCursolPositionW(double wavelength, d5813_arg16 set);
/** The same function as dg_cdCursolPositionW(), under its dg_sa export name.
 * @param wavelength the cursor in nm, stored unchanged
 * @param set 1 writes, every other value reads
 * @return cursor_wavelen after the call. */
D5813_API double D5813_CALL dg_saCursolPositionW(double wavelength, d5813_arg16 set);
/** The cursor by axis position.
 * @param position axis position (low 16 bits), converted as by dg_PositionToWavelen()
 * @param set 1 writes cursor_wavelen, every other value reads
 * @return on a write the position given; on a read the axis position of cursor_wavelen
 *         (dg_WavelenToPosition(), low 16 bits), which for many positions is one lower than
 *         the one written. */
D5813_API int16_t D5813_CALL dg_cdCursolPositionP(d5813_arg16 position, d5813_arg16 set);
/** The same function as dg_cdCursolPositionP(), under its dg_sa export name.
 * @param position axis position (low 16 bits)
 * @param set 1 writes cursor_wavelen, every other value reads
 * @return as dg_cdCursolPositionP(). */
D5813_API int16_t D5813_CALL dg_saCursolPositionP(d5813_arg16 position, d5813_arg16 set);
/** Wavelength to axis position.
 * @param wavelength in nm
 * @return ((wavelength - 1300) * 1.25) cut toward zero: not rounded and not limited to
 *         0..450 (1299 nm gives -1). Values beyond int32 give its nearest end, NaN gives 0. */
D5813_API int32_t D5813_CALL dg_WavelenToPosition(double wavelength);
/** Axis position to wavelength.
 * @param position axis position (low 16 bits); outside 0..450 converts by the same formula
 * @return position * 0.8 + 1300 in nm (product rounded first). */
D5813_API double D5813_CALL dg_PositionToWavelen(d5813_arg16 position);
/** The data range `graph_max`, `graph_min` from which the graph scale is computed.
 * @param max the caller's maximum: copied in on a write, receives graph_max on a read; null is
 *        skipped
 * @param min the caller's minimum: copied in on a write, receives graph_min on a read; null is
 *        skipped
 * @param set 1 writes (neither tested nor reordered), every other value reads */
D5813_API void D5813_CALL dg_cdMaxMin(double* max, double* min, d5813_arg16 set);
/** The same function as dg_cdMaxMin(), under its dg_sa export name.
 * @param max the caller's maximum, as for dg_cdMaxMin()
 * @param min the caller's minimum, as for dg_cdMaxMin()
 * @param set 1 writes, every other value reads */
D5813_API void D5813_CALL dg_saMaxMin(double* max, double* min, d5813_arg16 set);
/** The four `cd_delay` values of the dispersion graph (it writes despite its name).
 * @param delays the caller's four doubles: copied in on a write, receive cd_delay on a read;
 *        null does nothing
 * @param set 1 writes, every other value reads */
D5813_API void D5813_CALL dg_cdGetDelay(double* delays, d5813_arg16 set);
/** `wdm_zero_bun`, a value kept for the dispersion graph.
 * @param value the value, stored unchanged
 * @param set 1 writes, every other value reads
 * @return wdm_zero_bun after the call. */
D5813_API double D5813_CALL dg_cdWdmZeroBun(double value, d5813_arg16 set);
/** `wdm_sou_bun`, a value kept for the dispersion graph.
 * @param value the value, stored unchanged
 * @param set 1 writes, every other value reads
 * @return wdm_sou_bun after the call. */
D5813_API double D5813_CALL dg_cdWdmSouBun(double value, d5813_arg16 set);
/** Address of `sa_matrix`, the #D5813_SA_MATRIX_SIZE bytes the host keeps its
 * spectral-attenuation matrix in; the library never reads or writes them.
 * @return the address, the same for the life of the process. */
D5813_API void* D5813_CALL dg_saMatrixData(void);

/** @} */

/** @defgroup scale Graph scale and spectral attenuation
 * The step and lower bound of the graphs' five vertical divisions over a data range, and the
 * spectral attenuation of every registered trace in dB/km.
 * @{ */

/** Step and lower bound of the graphs' five divisions over `graph_max` (M) and `graph_min` (m).
 *
 * The step of a positive d is the smallest of 1, 2, 5, 10 times 10^n not below d, n being
 * log10(d) cut toward zero (below 1 the step is always 10^n). With d = |M - m| * 0.2 and step
 * s, the lower bound is (m / s cut toward zero) * s; when that graph's top (lower + 5 s) falls
 * short of M, the step and lower bound are taken once more from |M - lower| * 0.2 and lower.
 * Equal inputs, a NaN, an infinite input, and a d that underflows to 0 give step 1.0 and
 * lower bound M - 2.5. Where M - m overflows although both are finite, d is taken from the
 * halves, |M * 0.5 - m * 0.5| * 0.4, a finite value next to it.
 * @param step the caller's double, receives the step; null is skipped
 * @param lower the caller's double, receives the lower bound (the value at the graph's
 *        bottom); null is skipped
 * @par Reads
 * graph_max and graph_min; writes only the caller's two doubles. The quotient m / s is cut
 * toward zero as a real, not through int32, so one beyond the int32 range still gives a
 * lower bound next to the data. */
D5813_API void D5813_CALL dg_cdCalcGraphScale(double* step, double* lower);
/** The spectral-attenuation graph's scale: calls dg_cdCalcGraphScale() with its arguments.
 * @param step the caller's double, receives the step; null is skipped
 * @param lower the caller's double, receives the lower bound; null is skipped */
D5813_API void D5813_CALL dg_saCalcGraphScale(double* step, double* lower);
/** Spectral attenuation of slots 0..3 in dB/km.
 * @param att the caller's four doubles (any alignment): element i is
 *        (sa_loss * 100) / d_disior(i, sa_span) of slot i, or #D5813_SA_MARKER when its
 *        sa_span is 0 or #D5813_NO_SPAN or the slot is empty; null is not written
 * @par Reads
 * `sa_span`, `sa_loss` and `ior` of every slot's record. A negative span gives a negative
 * attenuation; an ior of 0 gives 0. */
D5813_API void D5813_CALL dg_saGetSpectralAtt(double* att);

/** @} */

#ifdef __cplusplus
} /* extern "C" */

/* The two functions the host knows as d_mixeventnum. */
inline void* d_mixeventnum() { return d_mixeventtable(); }
#endif

/* --- Layout checks: the offsets are the library's interface --------------- */
/** @cond D5813_LAYOUT_CHECKS */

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

/** @endcond */

#endif /* DATA5813_H */
