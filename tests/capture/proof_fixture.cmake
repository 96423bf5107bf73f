# The committed wine capture against the one the host makes today: the same
# calls, arguments, results and memory, by the reader's relay log. What a
# run of its own gives every capture is left out: the header (process id,
# paths, the library file's size and checksum) and addresses outside the
# regions the capture follows, which the library never reads.
#   cmake -DREADER=<d5813> [-DEMULATOR=<a|b>] -DFIXTURE=<committed capture>
#         -DCAPTURE=<today's capture> -DWORK=<directory> -P proof_fixture.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
foreach(_which FIXTURE CAPTURE)
  execute_process(COMMAND ${_emulator} ${READER} capture dump ${${_which}} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE _dump ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "d5813 capture dump ${${_which}}: status ${_rc}\n${_err}")
  endif()
  string(REGEX REPLACE "^[^\n]*\n([ ]+[a-z]+ [^\n]*\n)*" "" _dump "${_dump}")
  string(REGEX REPLACE "0x[0-9a-f]+" "0x?" _dump "${_dump}")
  set(_${_which} "${_dump}")
endforeach()
if(NOT _FIXTURE STREQUAL _CAPTURE)
  file(WRITE ${WORK}/fixture.dump "${_FIXTURE}")
  file(WRITE ${WORK}/today.dump "${_CAPTURE}")
  message(FATAL_ERROR "${FIXTURE} is not what the host captures today (compare ${WORK}/fixture.dump "
                      "and ${WORK}/today.dump): make it again with tools/generate/capture-fixture.sh")
endif()
message(STATUS "${FIXTURE}: the calls the host makes today")
