# Runs a program (d5813, d5813-conform) once, under the emulator when
# cross-compiling, and checks its exit status and output.
#   cmake -DEXE=<program> [-DEMULATOR=<a|b>] -DARGS=<a|b|c> -DEXPECT_RC=<n>
#         [-DEXPECT_FILE=<file>]     stdout must equal the file byte for byte
#         [-DSTDOUT_REGEX=<regex>]   stdout must match
#         [-DSTDERR_REGEX=<regex>]   stderr must match
#         [-DSTDERR_LINE=<regex>]    stderr must be exactly one line matching it
#                                    (and stdout must then be empty)
#         [-DSTDOUT_TO=<file>]       stdout goes to the file (/dev/full)
#         [-DJSON_CHECK=<command>]   stdout, in a file given as the last
#                                    argument, must pass the command
#         [-DMAX_WIDTH=<n>]          no line of stdout is longer than n
#         [-DJSON_FILE=<file>]       the file must be JSON    (with -DPYTHON=<python3>)
#         [-DJUNIT_FILE=<file>]      the file must be XML     (with -DPYTHON=<python3>)
#         -P run_case.cmake
# Lists use "|" so that they pass through add_test unchanged.
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" _args "${ARGS}")
string(REPLACE "|" ";" _emulator "${EMULATOR}")
if(DEFINED STDOUT_TO)
  execute_process(COMMAND ${_emulator} ${EXE} ${_args}
                  OUTPUT_FILE ${STDOUT_TO} ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  set(_out "")
else()
  execute_process(COMMAND ${_emulator} ${EXE} ${_args}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
endif()
get_filename_component(_program ${EXE} NAME_WE)
string(REPLACE ";" " " _shown "${_program} ${_args}")

function(fail what)
  message(FATAL_ERROR "${_shown}: ${what}\n--- stdout:\n${_out}--- stderr:\n${_err}")
endfunction()

if(NOT "${_rc}" STREQUAL "${EXPECT_RC}")
  fail("exit status ${_rc}, expected ${EXPECT_RC}")
endif()

if(DEFINED EXPECT_FILE)
  file(READ ${EXPECT_FILE} _expected)
  if(NOT _out STREQUAL _expected)
    get_filename_component(_name ${EXPECT_FILE} NAME)
    set(_actual ${CMAKE_CURRENT_BINARY_DIR}/${_name}.actual)
    file(WRITE ${_actual} "${_out}")
    message(FATAL_ERROR "${_shown}: stdout differs from ${EXPECT_FILE}; it is in ${_actual}\n"
                        "--- stderr:\n${_err}")
  endif()
endif()

if(DEFINED STDOUT_REGEX AND NOT _out MATCHES "${STDOUT_REGEX}")
  fail("stdout does not match '${STDOUT_REGEX}'")
endif()

if(DEFINED STDERR_REGEX AND NOT _err MATCHES "${STDERR_REGEX}")
  fail("stderr does not match '${STDERR_REGEX}'")
endif()

if(DEFINED STDERR_LINE)
  # A fresh wine prefix announces itself on stderr; that is not ours.
  string(REGEX REPLACE "(^|\n)wine: [^\n]*" "" _ours "${_err}")
  string(REGEX REPLACE "^\n+" "" _ours "${_ours}")
  if(NOT _ours MATCHES "^[^\n]*\n$")
    fail("stderr is not exactly one line")
  endif()
  string(REGEX REPLACE "\n$" "" _ours "${_ours}")
  if(NOT _ours MATCHES "${STDERR_LINE}")
    fail("stderr does not match '${STDERR_LINE}'")
  endif()
  if(NOT _out STREQUAL "")
    fail("a usage error printed a result")
  endif()
endif()

if(DEFINED MAX_WIDTH)
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    string(LENGTH "${_line}" _length)
    if(_length GREATER MAX_WIDTH)
      fail("a line of ${_length} columns, more than ${MAX_WIDTH}: '${_line}'")
    endif()
  endforeach()
endif()

if(DEFINED JSON_CHECK)
  string(REPLACE "|" ";" _check "${JSON_CHECK}")
  string(MD5 _hash "${ARGS}")
  set(_json ${CMAKE_CURRENT_BINARY_DIR}/d5813-${_hash}.json)
  file(WRITE ${_json} "${_out}")
  execute_process(COMMAND ${_check} ${_json}
                  RESULT_VARIABLE _json_rc OUTPUT_VARIABLE _json_out ERROR_VARIABLE _json_err)
  file(REMOVE ${_json})
  if(NOT _json_rc EQUAL 0)
    fail("stdout does not pass ${_check}: ${_json_out}${_json_err}")
  endif()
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
