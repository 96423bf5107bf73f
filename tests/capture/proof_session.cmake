# A host run twice, over the real library alone and through the capture
# library over it: its output must be the same, and the capture is left in
# WORK/<NAME>.d5813cap for the replays. Each "reaches <mutants>: call N
# <export>" line the host prints must name a call of that export in the
# capture, as the reader lists it.
#   cmake -DHOST=<program> -DCAPTURE=<capture library> -DREAL=<real library>
#         -DREADER=<d5813> -DWORK=<directory> -DNAME=<capture name>
#         [-DEMULATOR=<a|b>] -P proof_session.cmake
# Natively each run finds its library by the soname through LD_LIBRARY_PATH;
# on Windows the host lies beside DATA5813.dll, as a host team ships it (the
# real DLL beside the capture one as DATA5813.real.dll).
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
get_filename_component(_host_name ${HOST} NAME)
set(_plain ${WORK}/${NAME}-plain)
set(_captured ${WORK}/${NAME}-captured)
file(REMOVE_RECURSE ${_plain} ${_captured})
file(REMOVE ${WORK}/${NAME}.d5813cap)
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)
capture_layout(${_plain} ${REAL} PROGRAMS ${HOST})
set(_plain_run ${_layout_programs})
set(_plain_env ${_layout_env})
capture_layout(${_captured} ${CAPTURE} REAL ${REAL} PROGRAMS ${HOST})
set(_captured_run ${_layout_programs})
set(_captured_env ${_layout_env})

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_plain_env} ${_emulator} ${_plain_run}
                WORKING_DIRECTORY ${_plain}
                OUTPUT_VARIABLE _plain_out ERROR_VARIABLE _plain_err RESULT_VARIABLE _plain_rc)
if(NOT _plain_rc EQUAL 0)
  message(FATAL_ERROR "${_host_name} over the real library: status ${_plain_rc}\n"
                      "${_plain_out}${_plain_err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_captured_env} D5813_CAPTURE=${NAME}.d5813cap
                        ${_emulator} ${_captured_run}
                WORKING_DIRECTORY ${_captured}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${_host_name} through the capture library: status ${_rc}\n${_out}${_err}")
endif()
if(NOT _out STREQUAL _plain_out)
  file(WRITE ${WORK}/${NAME}-plain.txt "${_plain_out}")
  file(WRITE ${WORK}/${NAME}-captured.txt "${_out}")
  message(FATAL_ERROR "${_host_name} prints otherwise through the capture library: compare "
                      "${WORK}/${NAME}-plain.txt and ${WORK}/${NAME}-captured.txt")
endif()
if(_err MATCHES "DATA5813 capture")
  message(FATAL_ERROR "the capture library complained: ${_err}")
endif()
if(NOT EXISTS ${_captured}/${NAME}.d5813cap)
  message(FATAL_ERROR "${_host_name} left no capture")
endif()
file(RENAME ${_captured}/${NAME}.d5813cap ${WORK}/${NAME}.d5813cap)
file(WRITE ${WORK}/${NAME}.out "${_out}")

# The calls the host names are those of the capture.
string(REGEX MATCHALL "reaches [^\n]*" _marks "${_out}")
foreach(_mark IN LISTS _marks)
  if(NOT _mark MATCHES "^reaches [^:]+: call ([0-9]+) ([A-Za-z0-9_]+)$")
    message(FATAL_ERROR "cannot read '${_mark}'")
  endif()
  set(_call ${CMAKE_MATCH_1})
  set(_export ${CMAKE_MATCH_2})
  execute_process(COMMAND ${_emulator} ${READER} capture dump ${NAME}.d5813cap --export ${_export}
                  WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE _dump ERROR_VARIABLE _dump_err RESULT_VARIABLE _dump_rc)
  if(NOT _dump_rc EQUAL 0)
    message(FATAL_ERROR "d5813 capture dump: status ${_dump_rc}\n${_dump_err}")
  endif()
  string(LENGTH "${_call}" _digits)
  set(_number ${_call})
  while(_digits LESS 6)
    string(PREPEND _number 0)
    math(EXPR _digits "${_digits} + 1")
  endwhile()
  if(NOT _dump MATCHES "\n${_number} t[0-9]+ Call _${_export}(@[0-9]+)?\\(")
    message(FATAL_ERROR "${_mark}: call ${_call} is no call of ${_export} in the capture\n${_dump}")
  endif()
endforeach()
list(LENGTH _marks _n)
message(STATUS "${_host_name}: the same output through the capture library; ${_n} calls named")
