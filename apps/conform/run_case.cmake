# Runs d5813-conform once (under the emulator when cross-compiling) and
# checks its exit status and output.
#   cmake -DEXE=<d5813-conform> [-DEMULATOR=<a|b>] -DARGS=<a|b|c> -DEXPECT_RC=<n>
#         [-DSTDOUT_REGEX=<regex>] [-DSTDERR_REGEX=<regex>]
#         [-DJSON_FILE=<file> -DPYTHON=<python3>] [-DJUNIT_FILE=<file>]
#         -P run_case.cmake
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" _args "${ARGS}")
string(REPLACE "|" ";" _emulator "${EMULATOR}")
execute_process(COMMAND ${_emulator} ${EXE} ${_args}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
string(REPLACE ";" " " _shown "d5813-conform ${_args}")

function(fail what)
  message(FATAL_ERROR "${_shown}: ${what}\n--- stdout:\n${_out}--- stderr:\n${_err}")
endfunction()

if(NOT "${_rc}" STREQUAL "${EXPECT_RC}")
  fail("exit status ${_rc}, expected ${EXPECT_RC}")
endif()
if(DEFINED STDOUT_REGEX AND NOT _out MATCHES "${STDOUT_REGEX}")
  fail("stdout does not match '${STDOUT_REGEX}'")
endif()
if(DEFINED STDERR_REGEX AND NOT _err MATCHES "${STDERR_REGEX}")
  fail("stderr does not match '${STDERR_REGEX}'")
endif()
if(DEFINED JSON_FILE)
  execute_process(COMMAND ${PYTHON} -m json.tool ${JSON_FILE} OUTPUT_QUIET RESULT_VARIABLE _json_rc)
  if(NOT _json_rc EQUAL 0)
    fail("${JSON_FILE} is not JSON")
  endif()
endif()
if(DEFINED JUNIT_FILE)
  execute_process(COMMAND ${PYTHON} -c "import sys, xml.dom.minidom as m; m.parse(sys.argv[1])"
                          ${JUNIT_FILE} RESULT_VARIABLE _xml_rc)
  if(NOT _xml_rc EQUAL 0)
    fail("${JUNIT_FILE} is not XML")
  endif()
endif()
