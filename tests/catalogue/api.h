// Every export of the library as a host binds it: by decorated name, each
// argument in a 32-bit place (8 bytes for a real), results in their own
// width. The list is in export-table order; EXPORT(member, export name,
// result, parameters).
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the callee removes the arguments from the stack under __stdcall, so a pointer
// type with another convention or argument size would leave the stack pointer wrong after the
// call. The test needs both macros because _WIN32 is defined on 64-bit Windows too. There, and on
// other platforms, the macro is empty and the default convention applies.
#define D5813_CONFORM_CALL __stdcall
#else
#define D5813_CONFORM_CALL
#endif

namespace d5813_conform {

using i16 = int16_t;
using i32 = int32_t;
using ptr = void*;
using cptr = const void*;

// One row per export, so a list expanded with different EXPORT macros can't drift apart.
// Parameters keep their own parentheses: the commas inside then don't split the macro argument,
// and () stands for no parameters. The number after @ is the argument bytes on 32-bit Windows, 4
// for an i32 or a pointer and 8 for a double: (double, i32) gives 8 + 4 = @12, six 4-byte places
// give @24. Change a signature and its suffix together. The suffix also tells exports apart:
// _d_mixeventnum@0 returns a pointer and is bound as d_mixeventtable, while _d_mixeventnum@4
// returns an i16.
#define D5813_CONFORM_EXPORTS(EXPORT)                                                         \
    EXPORT(d2_Asrch_thfib, "_d2_Asrch_thfib@12", i32, (i32, i32, i32))                        \
    EXPORT(d2_Asrch_thret, "_d2_Asrch_thret@12", i32, (i32, i32, i32))                        \
    EXPORT(d2_Asrch_thspl, "_d2_Asrch_thspl@12", i32, (i32, i32, i32))                        \
    EXPORT(d2_Mixeventnum, "_d2_Mixeventnum@0", i16, ())                                      \
    EXPORT(d2_at_lossnum, "_d2_at_lossnum@12", i16, (i32, i32, i32))                          \
    EXPORT(d2_att1_kukansu, "_d2_att1_kukansu@12", i16, (i32, i32, i32))                      \
    EXPORT(d2_att1_newtuna, "_d2_att1_newtuna@12", i16, (i32, i32, i32))                      \
    EXPORT(d2_aut_eventsel, "_d2_aut_eventsel@12", i16, (i32, i32, i32))                      \
    EXPORT(d2_autodata, "_d2_autodata@12", i16, (i32, ptr, i32))                              \
    EXPORT(d2_distbun, "_d2_distbun@12", i16, (i32, i32, i32*))                               \
    EXPORT(d2_distrange, "_d2_distrange@8", i16, (i32, i32*))                                 \
    EXPORT(d2_dw_current, "_d2_dw_current@8", i16, (i32, i32))                                \
    EXPORT(d2_mark_ast, "_d2_mark_ast@12", i32, (i32, i32, i32))                              \
    EXPORT(d2_mcond_bsl_bslcal, "_d2_mcond_bsl_bslcal@12", i32, (i32, i32, i32))              \
    EXPORT(d2_mcond_distance, "_d2_mcond_distance@12", i32, (i32, i32, i32))                  \
    EXPORT(d2_mcond_evtprc, "_d2_mcond_evtprc@12", i16, (i32, i32, i32))                      \
    EXPORT(d2_mcond_pulse, "_d2_mcond_pulse@12", i32, (i32, i32, i32))                        \
    EXPORT(d2_mcond_wavelen2, "_d2_mcond_wavelen2@12", i32, (i32, i32, i32))                  \
    EXPORT(d2_mcond_wavelen, "_d2_mcond_wavelen@12", i32, (i32, i32, i32))                    \
    EXPORT(d2_mn_smpend, "_d2_mn_smpend@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_mn_smppoint, "_d2_mn_smppoint@12", i32, (i32, i32, i32))                        \
    EXPORT(d2_mn_smpres, "_d2_mn_smpres@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_mn_smpstr, "_d2_mn_smpstr@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_recall, "_d2_recall@12", i16, (i32, i32, i32))                                  \
    EXPORT(d2_sc_hscale, "_d2_sc_hscale@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_sc_hshift, "_d2_sc_hshift@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_sc_vscale, "_d2_sc_vscale@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_sc_vshift, "_d2_sc_vshift@12", i32, (i32, i32, i32))                            \
    EXPORT(d2_tunit, "_d2_tunit@8", i16, (i32, i32))                                          \
    EXPORT(d2_unittype, "_d2_unittype@12", i16, (i32, i32, i32))                              \
    EXPORT(d2_zerocursor, "_d2_zerocursor@12", i32, (i32, i32, i32))                          \
    EXPORT(d_Deventtbl, "_d_Deventtbl@4", ptr, (i32))                                         \
    EXPORT(d_SearworkCopy5813, "_d_SearworkCopy5813@8", i32, (i32, i32))                      \
    EXPORT(d_SetAddr5813, "_d_SetAddr5813@16", ptr, (i32, ptr, ptr, ptr))                     \
    EXPORT(d_att1, "_d_att1@4", ptr, (i32))                                                   \
    EXPORT(d_att2, "_d_att2@4", ptr, (i32))                                                   \
    EXPORT(d_autowork, "_d_autowork@4", ptr, (i32))                                           \
    EXPORT(d_autozoom, "_d_autozoom@4", ptr, (i32))                                           \
    EXPORT(d_com_waveari, "_d_com_waveari@4", ptr, (i32))                                     \
    EXPORT(d_comdata, "_d_comdata@4", ptr, (i32))                                             \
    EXPORT(d_dis_no, "_d_dis_no@4", i16, (i32))                                               \
    EXPORT(d_disior, "_d_disior@8", double, (i32, i32))                                       \
    EXPORT(d_distiorap, "_d_distiorap@12", double, (i32, i32, i32))                           \
    EXPORT(d_errinfo, "_d_errinfo@4", ptr, (i32))                                             \
    EXPORT(d_eventtbl, "_d_eventtbl@4", ptr, (i32))                                           \
    EXPORT(d_ini_commem, "_d_ini_commem@0", i16, ())                                          \
    EXPORT(d_lindata, "_d_lindata@4", ptr, (i32))                                             \
    EXPORT(d_logdata, "_d_logdata@4", ptr, (i32))                                             \
    EXPORT(d_mixeventtable, "_d_mixeventnum@0", ptr, ())                                      \
    EXPORT(d_mixeventnum, "_d_mixeventnum@4", i16, (i32))                                     \
    EXPORT(d_mixmixno, "_d_mixmixno@4", i16, (i32))                                           \
    EXPORT(d_mixtracenum, "_d_mixtracenum@4", i16, (i32))                                     \
    EXPORT(d_pul_no, "_d_pul_no@4", i16, (i32))                                               \
    EXPORT(d_wlninfo, "_d_wlninfo@4", ptr, (i32))                                             \
    EXPORT(dg_GetEventTable2, "_dg_GetEventTable2@24", i32, (i32, i32, i32, ptr, i16*, i32*)) \
    EXPORT(dg_GetEventTable, "_dg_GetEventTable@24", i32, (i32, i32, i32, ptr*, i16*, i32*))  \
    EXPORT(dg_PositionToWavelen, "_dg_PositionToWavelen@4", double, (i32))                    \
    EXPORT(dg_WavelenToPosition, "_dg_WavelenToPosition@8", i32, (double))                    \
    EXPORT(dg_cdCalcGraphScale, "_dg_cdCalcGraphScale@8", void, (double*, double*))           \
    EXPORT(dg_cdCursolPositionP, "_dg_cdCursolPositionP@8", i16, (i32, i32))                  \
    EXPORT(dg_cdCursolPositionW, "_dg_cdCursolPositionW@12", double, (double, i32))           \
    EXPORT(dg_cdGetDelay, "_dg_cdGetDelay@8", void, (double*, i32))                           \
    EXPORT(dg_cdGetGraphData, "_dg_cdGetGraphData@4", i16, (double*))                         \
    EXPORT(dg_cdGraphData, "_dg_cdGraphData@4", i16, (double**))                              \
    EXPORT(dg_cdMaxMin, "_dg_cdMaxMin@12", void, (double*, double*, i32))                     \
    EXPORT(dg_cdSelectAprox, "_dg_cdSelectAprox@8", i16, (i32, i32))                          \
    EXPORT(dg_cdSelectGraph, "_dg_cdSelectGraph@8", i16, (i32, i32))                          \
    EXPORT(dg_cdSelectWavelenNo, "_dg_cdSelectWavelenNo@8", i16, (i32, i32))                  \
    EXPORT(dg_cdWdmSouBun, "_dg_cdWdmSouBun@12", double, (double, i32))                       \
    EXPORT(dg_cdWdmZeroBun, "_dg_cdWdmZeroBun@12", double, (double, i32))                     \
    EXPORT(dg_saCalcGraphScale, "_dg_saCalcGraphScale@8", void, (double*, double*))           \
    EXPORT(dg_saCursolPositionP, "_dg_saCursolPositionP@8", i16, (i32, i32))                  \
    EXPORT(dg_saCursolPositionW, "_dg_saCursolPositionW@12", double, (double, i32))           \
    EXPORT(dg_saGetSpectralAtt, "_dg_saGetSpectralAtt@4", void, (double*))                    \
    EXPORT(dg_saGraphData, "_dg_saGraphData@4", i16, (double**))                              \
    EXPORT(dg_saMatrixData, "_dg_saMatrixData@0", ptr, ())                                    \
    EXPORT(dg_saMaxMin, "_dg_saMaxMin@12", void, (double*, double*, i32))                     \
    EXPORT(dg_saSelectGraph, "_dg_saSelectGraph@8", i16, (i32, i32))                          \
    EXPORT(dg_wdmMark, "_dg_wdmMark@12", i16, (i32, i32, i32))                                \
    EXPORT(d_SetCapaAddr5813, "_d_SetCapaAddr5813@4", cptr, (cptr))                           \
    EXPORT(d2_view_mode, "_d2_view_mode@8", i16, (i32, i32))                                  \
    EXPORT(d_mixeventtable_named, "_d_mixeventtable@0", ptr, ())                              \
    EXPORT(d5813_version, "_d5813_version@0", i32, ())

// The exports of one loaded library; a member is null where the library
// does not export the name.
struct Api {
// Turns a row into a function pointer: the row of d2_tunit becomes i16(D5813_CONFORM_CALL*
// d2_tunit)(i32, i32) = nullptr. The convention stands inside the parentheses, so it belongs to
// the pointed-to function's type and the compiler uses it at each call through the member. The
// params argument brings its own parentheses, hence none are added here. export_name is accepted
// but not used, because a macro given to the list must take all four arguments. The null
// initializer makes a member that was not bound testable; test it before calling, since a call
// through a null pointer is undefined.
#define D5813_CONFORM_MEMBER(member, export_name, result, params) \
    result(D5813_CONFORM_CALL* member) params = nullptr;
    // Expands to the whole struct body, one member per row in list order, so a new row adds its
    // member without an edit here. Each expansion ends in its own semicolon, so none follows the
    // list. Member names must be unique, which is why the second event table export has the name
    // d_mixeventtable_named. The row types i16, i32, ptr and cptr are looked up where the list is
    // expanded, so code outside this namespace must make them visible first. The helper macro is
    // removed right after, while the list itself stays defined for files that include this header.
    D5813_CONFORM_EXPORTS(D5813_CONFORM_MEMBER)
#undef D5813_CONFORM_MEMBER
};

// A forward declaration is enough because bind takes the library by reference, so this header
// needs no loader header. Code that creates a Library needs its full definition. Api holds plain
// function pointers and has no destructor that unloads anything, so it doesn't keep the library
// loaded: once the module is unloaded the pointers dangle but are still non-null, and a null test
// no longer protects a call. Keep the module loaded for as long as an Api bound from it is in use.
class Library;
// Binds every member by its decorated export name (on ELF by its C name).
void bind(const Library& library, Api& api);

}  // namespace d5813_conform
