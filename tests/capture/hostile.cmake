# The catalogue's cases and the differential run, realistic and hostile
# arguments alike, through the capture library in front of the real one:
# the host gets what the real library gives, and the capture, which may
# read and write only what the library may, faults nowhere (under the
# sanitizers in those builds). The exports family is left out: it checks
# the library's own file (its second names share their twins' address),
# where the capture library has a forwarder of its own for every name.
#   cmake -DCONFORM=<d5813-conform> -DCAPTURE=<capture library>
#         -DREAL=<real library> -DWORK=<directory> [-DEMULATOR=<a|b>]
#         -P hostile.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/lib)
if(CAPTURE MATCHES "[.]dll$")
  # The real DLL beside the capture DLL, under the name it looks for.
  file(COPY_FILE ${CAPTURE} ${WORK}/lib/DATA5813.dll)
  file(COPY_FILE ${REAL} ${WORK}/lib/DATA5813.real.dll)
  set(_library ${WORK}/lib/DATA5813.dll)
  set(_env "")
else()
  # A copy: the differential run may load the libraries into one namespace
  # (sanitized builds), where the same file would be one library.
  file(COPY_FILE ${REAL} ${WORK}/lib/libDATA5813.real.so)
  set(_library ${CAPTURE})
  set(_env D5813_REAL=${WORK}/lib/libDATA5813.real.so)
endif()

# Faults are this test's concern; what the capture library leaves when it
# is unloaded is its session's end, which the session tests check.
set(_asan "$ENV{ASAN_OPTIONS}")
if(_asan)
  string(APPEND _asan ":")
endif()
string(APPEND _asan "detect_leaks=0")

function(run what expected)
  # Each process of the run writes a capture of its own in the directory.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_env} ASAN_OPTIONS=${_asan} ${_emulator}
                          ${CONFORM} ${ARGN}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _out MATCHES "${expected}")
    message(FATAL_ERROR "${what}: exit status ${_rc}\n--- stdout:\n${_out}\n--- stderr:\n${_err}")
  endif()
  file(GLOB _captures ${WORK}/*.d5813cap)
  if(NOT _captures)
    message(FATAL_ERROR "${what}: no capture was written")
  endif()
  file(REMOVE ${_captures})
endfunction()

set(_families)
foreach(_family load frame accessors distance ranges events search graphs graphscale spectral fpenv)
  list(APPEND _families --family ${_family})
endforeach()
# A case's time limit for the slowest build (sanitized, 32-bit), whose
# capture of the floating-point environment case is 30 MB.
run("the catalogue through the capture library" "\nresult: conforms\n" ${_library} ${_families}
    --timeout 300)
run("the differential run through the capture library"
    "\nresult: the libraries agree on every call\n" ${_library} --against ${REAL})
file(REMOVE_RECURSE ${WORK})
