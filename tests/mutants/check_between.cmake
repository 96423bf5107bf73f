# A library whose thread writes memory between calls: each run must find a
# divergence (status 1), and the runs must name it as a change between calls,
# outside any call. The thread cannot see the calls, so one of its writes may
# land inside a call, which the run then rightly blames: up to RUNS runs
# (seeds 1, 2, ...), and one of them must say it.
#   cmake -DRUNNER=<d5813-conform> -DLIBRARY=<library> [-DOTHER=<library>]
#         [-DCAPTURE=<capture>] [-DEMULATOR=<a|b>] [-DRUNS=<n>] -P check_between.cmake
# With OTHER, LIBRARY --against OTHER; with CAPTURE, --replay CAPTURE LIBRARY.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
if(NOT DEFINED RUNS)
  set(RUNS 8)
endif()
set(_said "")
foreach(_seed RANGE 1 ${RUNS})
  if(DEFINED CAPTURE)
    set(_cmd ${_emulator} ${RUNNER} --replay ${CAPTURE} ${LIBRARY})
  else()
    set(_cmd ${_emulator} ${RUNNER} ${LIBRARY} --against ${OTHER} --seed ${_seed} --calls 20000)
  endif()
  execute_process(COMMAND ${_cmd} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  TIMEOUT 120)
  message("run ${_seed}:\n${_out}${_err}")
  if(NOT _rc EQUAL 1 OR NOT _out MATCHES "divergence")
    message(FATAL_ERROR "run ${_seed}: no divergence found (status ${_rc})")
  endif()
  if(_out MATCHES "changed (between calls [0-9]+ and [0-9]+|before call 1|between the runner.s setup and call 1), outside any call")
    message(STATUS "run ${_seed} names the change between calls")
    return()
  endif()
endforeach()
message(FATAL_ERROR "no run of ${RUNS} names the change between calls")
