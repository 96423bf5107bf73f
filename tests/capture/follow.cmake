# A host session followed live by d5813-conform --replay --follow: the
# follower starts first and waits for the capture, the host runs through the
# capture library. Against the real library every call agrees; against
# each mutant (--keep-going) the first divergence is at the call the host
# names for it ("reaches ... MUTANT ...: call N export"), and every call of
# the session is still compared after it; the host prints the same with the
# follower as without it.
#   cmake -DHOST=<program> -DCAPTURE=<capture library> -DREAL=<real library>
#         -DRUNNER=<d5813-conform> -DLIBRARY=<candidate the follower loads>
#         -DREAL_CANDIDATE=<the real library as the follower loads it>
#         -DWORK=<directory> -DCANDIDATES=<name=library|...> [-DHANGS=<names>]
#         [-DLATER=<names, |-separated, whose fault shows again after the first>]
#         [-DEMULATOR=<a|b>] [-DRUNNER_EMULATOR=<a|b>] [-DIDLE=<seconds>]
#         -P follow.cmake
# EMULATOR runs the host, RUNNER_EMULATOR the follower (the same by default).
# A candidate named "real" must agree; the others are mutants.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
if(DEFINED RUNNER_EMULATOR)
  string(REPLACE "|" ";" _runner_emulator "${RUNNER_EMULATOR}")
else()
  set(_runner_emulator ${_emulator})
endif()
if(NOT IDLE)
  set(IDLE 30)
endif()
# The follower of another build (across targets): skipped when that build
# is not there.
string(REPLACE "|" ";" _candidates "${CANDIDATES}")
foreach(_file ${RUNNER} ${REAL_CANDIDATE})
  if(NOT EXISTS ${_file})
    # The test command asks for it once the other build is there.
    if("$ENV{D5813_FOLLOW_ACROSS}" STREQUAL "required")
      message(FATAL_ERROR "${_file} is not built")
    endif()
    message("D5813 SKIPPED: ${_file} is not built")
    return()
  endif()
endforeach()
find_program(_sh sh REQUIRED)
get_filename_component(_host_name ${HOST} NAME)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/plain ${WORK}/run)
if(_host_name MATCHES "[.]exe$")
  file(COPY ${HOST} DESTINATION ${WORK}/plain)
  file(COPY ${HOST} DESTINATION ${WORK}/run)
  file(COPY_FILE ${REAL} ${WORK}/plain/DATA5813.dll)
  file(COPY_FILE ${CAPTURE} ${WORK}/run/DATA5813.dll)
  file(COPY_FILE ${REAL} ${WORK}/run/DATA5813.real.dll)
  set(_plain_run ${WORK}/plain/${_host_name})
  set(_run ${WORK}/run/${_host_name})
  set(_plain_env "")
  set(_env "")
else()
  file(MAKE_DIRECTORY ${WORK}/plain/lib ${WORK}/run/lib)
  file(COPY_FILE ${REAL} ${WORK}/plain/lib/libDATA5813.so.1)
  file(COPY_FILE ${CAPTURE} ${WORK}/run/lib/libDATA5813.so.1)
  file(COPY_FILE ${REAL} ${WORK}/run/lib/libDATA5813.real.so)
  set(_plain_run ${HOST})
  set(_run ${HOST})
  set(_plain_env LD_LIBRARY_PATH=${WORK}/plain/lib)
  set(_env LD_LIBRARY_PATH=${WORK}/run/lib)
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_plain_env} ${_emulator} ${_plain_run}
                WORKING_DIRECTORY ${WORK}/plain TIMEOUT 120
                OUTPUT_VARIABLE _plain_out ERROR_VARIABLE _plain_err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${_host_name} over the real library: status ${_rc}\n${_plain_err}")
endif()

string(REPLACE "|" ";" LATER "${LATER}")
string(REPLACE "|" ";" HANGS "${HANGS}")
foreach(_candidate IN LISTS _candidates)
  string(REGEX REPLACE "=.*" "" _name "${_candidate}")
  string(REGEX REPLACE "^[^=]*=" "" _library "${_candidate}")
  set(_capture ${WORK}/run/live-${_name}.d5813cap)
  set(_options --follow --idle ${IDLE})
  if(NOT _name STREQUAL "real")
    list(APPEND _options --keep-going)
  endif()
  if(_name IN_LIST HANGS)
    list(APPEND _options --timeout 3)
  endif()
  # The follower in the background (its report in a file), the host in
  # the foreground; the pipeline between them carries nothing.
  execute_process(
    COMMAND ${_sh} -c "exec \"$@\" >follow-${_name}.out 2>&1 </dev/null" sh ${_runner_emulator}
            ${RUNNER} --replay ${_capture} ${_library} ${_options}
    COMMAND ${CMAKE_COMMAND} -E env ${_env} D5813_CAPTURE=live-${_name}.d5813cap ${_emulator}
            ${_run}
    WORKING_DIRECTORY ${WORK}/run TIMEOUT 240
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULTS_VARIABLE _rcs)
  file(READ ${WORK}/run/follow-${_name}.out _follow)
  set(_what "${_name}: followed ${_capture}")
  list(GET _rcs 0 _follow_rc)
  list(GET _rcs 1 _host_rc)
  if(NOT _host_rc EQUAL 0 OR NOT _out STREQUAL _plain_out)
    message(FATAL_ERROR "${_what}: the host (status ${_host_rc}) printed otherwise beside the "
                        "follower\n--- with:\n${_out}${_err}\n--- without:\n${_plain_out}")
  endif()
  # Every call of the capture is compared: as many as its plain replay
  # against the real library compares.
  execute_process(COMMAND ${_runner_emulator} ${RUNNER} --replay ${_capture} ${REAL_CANDIDATE}
                  WORKING_DIRECTORY ${WORK}/run TIMEOUT 120
                  OUTPUT_VARIABLE _plain_replay RESULT_VARIABLE _plain_rc)
  if(NOT _plain_replay MATCHES "\nreplayed ([0-9]+) calls?")
    message(FATAL_ERROR "${_what}: its plain replay counts no call:\n${_plain_replay}")
  endif()
  set(_calls ${CMAKE_MATCH_1})
  if(NOT _follow MATCHES "\nreplayed ${_calls} calls?, [0-9]+ skipped: ")
    message(FATAL_ERROR "${_what}: not every one of the ${_calls} calls compared "
                        "(status ${_follow_rc}):\n${_follow}")
  endif()
  if(_name STREQUAL "real")
    if(NOT _follow_rc EQUAL 0 OR NOT _follow MATCHES ": every call agrees"
       OR _follow MATCHES "divergence")
      message(FATAL_ERROR "${_what}: status ${_follow_rc}, expected every call to agree:\n"
                          "${_follow}")
    endif()
    message(STATUS "${_what}: ${_calls} calls, every one agrees")
    continue()
  endif()
  if(NOT _out MATCHES "\nreaches ([^:\n]* )?${_name}( [^:\n]*)?: call ([0-9]+) ([A-Za-z0-9_]+)\n")
    message(FATAL_ERROR "the host names no call for ${_name}")
  endif()
  set(_call ${CMAKE_MATCH_3})
  set(_export ${CMAKE_MATCH_4})
  if(NOT _follow_rc EQUAL 1 OR NOT _follow MATCHES
     "\ndivergence at call ([0-9]+), thread [0-9]+: _?([A-Za-z0-9_]+)(@[0-9]+)?\\(")
    message(FATAL_ERROR "${_what}: status ${_follow_rc}, expected 1 and a divergence:\n${_follow}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL _call OR NOT CMAKE_MATCH_2 STREQUAL _export)
    message(FATAL_ERROR "${_what}: the first divergence is at call ${CMAKE_MATCH_1}, "
                        "${CMAKE_MATCH_2}; the fault is first reached at call ${_call}, "
                        "${_export}:\n${_follow}")
  endif()
  # The summary names the group, and its first call.
  if(NOT _follow MATCHES "\n  _?${_export}(@[0-9]+)?, [^\n]*first call ${_call}\n")
    message(FATAL_ERROR "${_what}: no group of ${_export} from call ${_call}:\n${_follow}")
  endif()
  # A mutant whose fault shows again later is reported there too.
  string(REGEX MATCHALL "\ndivergence at call" _divergences "${_follow}")
  list(LENGTH _divergences _count)
  if(_name IN_LIST LATER AND _count LESS 2)
    message(FATAL_ERROR "${_what}: the later divergences are not reported:\n${_follow}")
  endif()
  message(STATUS "${_what}: diverges at call ${_call}, ${_export}, and goes on to the end "
                 "(${_count} divergences)")
endforeach()
