# The capture library's sessions: one per load, each ended at unload, each
# in a file of its own, created exclusively, whatever the host, the other
# processes and the settings do.
#   cmake -DHOST=<reload_host> -DCAPTURE=<capture library> -DREAL=<real library>
#         -DREADER=<d5813> -DRUNNER=<d5813-conform> -DWORK=<directory> -DPYTHON=<python3>
#         [-DEMULATOR=<a|b>] -P reload.cmake
# Natively the host loads the capture library by its path; on Windows it
# loads DATA5813.dll from beside its executable, the real DLL beside it as
# DATA5813.real.dll.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(_host_name ${HOST} NAME)
set(_windows FALSE)
if(_host_name MATCHES "[.]exe$")
  set(_windows TRUE)
endif()

# layout(<dir> <library-of-the-host>): the host in dir over that library
# (captured: the capture library, the real one beside it); sets _run, _lib.
include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)
function(layout dir library)
  set(_real "")
  if(library STREQUAL CAPTURE)
    set(_real REAL ${REAL})
  endif()
  capture_layout(${dir} ${library} ${_real} PROGRAMS ${HOST} FLAT)
  set(_run ${_layout_programs} PARENT_SCOPE)
  if(_windows)
    set(_lib DATA5813.dll PARENT_SCOPE)
  else()
    set(_lib ${_layout_library} PARENT_SCOPE)
  endif()
endfunction()

# host(<name> <dir> <env...> -- <args...>): the host run in dir; _out, _err, _rc.
macro(host name dir)
  set(_e LC_ALL=C.UTF-8)
  set(_a "")
  set(_in_args FALSE)
  foreach(_x ${ARGN})
    if(_x STREQUAL "--")
      set(_in_args TRUE)
    elseif(_in_args)
      list(APPEND _a ${_x})
    else()
      list(APPEND _e ${_x})
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_e} ${_emulator} ${_run} ${_a}
                  WORKING_DIRECTORY ${dir} TIMEOUT 120
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  set(_what "${name}: ${_host_name} ${_a}")
endmacro()
macro(reader name)
  execute_process(COMMAND ${_emulator} ${READER} ${ARGN} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  set(_what "${name}: d5813 ${ARGN}")
endmacro()
function(fail message)
  message(FATAL_ERROR "${_what}: ${message}\n--- stdout:\n${_out}\n--- stderr:\n${_err}")
endfunction()
function(expect_rc code)
  if(NOT "${_rc}" STREQUAL "${code}")
    fail("exit status ${_rc}, expected ${code}")
  endif()
endfunction()
function(expect regex text)
  if(NOT text MATCHES "${regex}")
    fail("no match for '${regex}'")
  endif()
endfunction()
# calls_in(<file> <n>): the capture is whole and holds n calls.
function(calls_in file n)
  reader(stats capture stats ${file})
  expect_rc(0)
  expect("^capture [^\n]*: ${n} calls, " "${_out}")
  if(_out MATCHES "torn tail")
    fail("a torn tail")
  endif()
endfunction()

set(_plain ${WORK}/plain)
set(_cap ${WORK}/captured)
layout(${_plain} ${REAL})
set(_plain_run ${_run})
set(_plain_lib ${_lib})
layout(${_cap} ${CAPTURE})
set(_cap_run ${_run})
set(_cap_lib ${_lib})

# Five loads over the real library alone, then through the capture library:
# the same results (each load a fresh library), nothing left open, and
# every load's calls in a file of its own.
set(_run ${_plain_run})
host(plain ${_plain} -- ${_plain_lib} 5)
expect_rc(0)
set(_expected "")
foreach(_i 1 2 3 4 5)
  math(EXPR _slot "${_i} % 4")
  string(APPEND _expected
         "load ${_i}: dw_current 0, set 1, mix count 0, ${_slot}, ${_slot}, ${_slot}, count ${_i}, version ok\n")
endforeach()
if(NOT _windows)
  string(APPEND _expected "descriptors kept: 0\n")
endif()
if(NOT _out STREQUAL _expected)
  fail("the real library alone gives another output than\n${_expected}")
endif()
set(_run ${_cap_run})
host(reload ${_cap} D5813_CAPTURE=reload.d5813cap -- ${_cap_lib} 5)
expect_rc(0)
if(NOT _out STREQUAL _expected)
  fail("through the capture library the output differs from\n${_expected}")
endif()
string(REGEX MATCHALL "DATA5813 capture: [^\r\n]*" _lines "${_err}")
set(_said "")
foreach(_i 2 3 4 5)
  list(APPEND _said "DATA5813 capture: reload.d5813cap is taken; this session writes reload-${_i}.d5813cap")
endforeach()
if(NOT _lines STREQUAL _said)
  fail("the capture library said '${_lines}', not one line per reload naming its file")
endif()
foreach(_name reload reload-2 reload-3 reload-4 reload-5)
  file(COPY_FILE ${_cap}/${_name}.d5813cap ${WORK}/${_name}.d5813cap)
  calls_in(${_name}.d5813cap 8)
  # Unloaded: the session's last frame counts its calls.
  reader(end capture dump ${_name}.d5813cap)
  expect("\n +End of the session: 8 calls\n$" "${_out}")
endforeach()
# The line is in the capture too, for a host with no stderr.
reader(note capture dump reload-3.d5813cap)
expect_rc(0)
expect("\n +Note reload.d5813cap is taken; this session writes reload-3.d5813cap\n" "${_out}")

# Passing the calls through only, each load is a fresh real library too.
host(off ${_cap} D5813_CAPTURE=off -- ${_cap_lib} 5)
expect_rc(0)
if(NOT _out STREQUAL _expected)
  fail("with D5813_CAPTURE=off the output differs from\n${_expected}")
endif()

# Each session replays by itself, its note aside.
execute_process(COMMAND ${_emulator} ${RUNNER} --replay reload-3.d5813cap ${REAL}
                WORKING_DIRECTORY ${WORK} TIMEOUT 120
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
set(_what "d5813-conform --replay reload-3.d5813cap")
expect_rc(0)
expect("\nreplayed 8 calls, 0 skipped: every call agrees\n" "\n${_out}")

# A second process with the same D5813_CAPTURE leaves the first one's file
# alone and says where it writes.
file(SHA256 ${_cap}/reload.d5813cap _first)
host(second ${_cap} D5813_CAPTURE=reload.d5813cap -- ${_cap_lib} 1)
expect_rc(0)
expect("DATA5813 capture: reload.d5813cap is taken; this session writes reload-6.d5813cap\r?\n"
       "${_err}")
file(SHA256 ${_cap}/reload.d5813cap _after)
if(NOT _first STREQUAL _after)
  fail("the first process's capture changed")
endif()
# A host with no stderr (a GUI host) finds the line in the capture.
host(no_stderr ${_cap} D5813_CAPTURE=reload.d5813cap -- ${_cap_lib} 1 --no-stderr)
expect_rc(0)
if(_err MATCHES "DATA5813 capture")
  fail("a line on a stderr the host does not have")
endif()
file(COPY_FILE ${_cap}/reload-7.d5813cap ${WORK}/reload-7.d5813cap)
reader(no_stderr_note capture dump reload-7.d5813cap)
expect_rc(0)
expect("\n +Note reload.d5813cap is taken; this session writes reload-7.d5813cap\n" "${_out}")
reader(no_stderr_note_json capture dump reload-7.d5813cap --json)
expect_rc(0)
expect("\"notes\": \\[\n +\"reload.d5813cap is taken; this session writes reload-7.d5813cap\"\n +\\]" "${_out}")

# Two at once: each session whole, in a file of its own. (A pipeline runs
# both at the same time; each writes its output to a file of its own, not
# into the pipe, which the other does not read.)
set(_one ${CMAKE_COMMAND} -E env D5813_CAPTURE=pair.d5813cap RELOAD_HOST_NAME_SHARED=1 ${_emulator} ${_cap_run} ${_cap_lib} 5)
execute_process(COMMAND sh -c "\"$@\" > pair-a.out" sh ${_one}
                COMMAND sh -c "\"$@\" > pair-b.out" sh ${_one}
                WORKING_DIRECTORY ${WORK} TIMEOUT 120 RESULTS_VARIABLE _rcs
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_what "two processes at once")
if(NOT _rcs STREQUAL "0;0")
  fail("exit statuses ${_rcs}")
endif()
foreach(_side a b)
  file(READ ${WORK}/pair-${_side}.out _printed)
  if(NOT _printed STREQUAL _expected)
    fail("host ${_side} printed otherwise:\n${_printed}")
  endif()
endforeach()
file(GLOB _pair RELATIVE ${WORK} ${WORK}/pair*.d5813cap)
list(LENGTH _pair _n)
if(NOT _n EQUAL 10)
  fail("${_n} captures for 10 sessions: ${_pair}")
endif()
foreach(_name IN LISTS _pair)
  calls_in(${_name} 8)
endforeach()

# D5813_REAL naming the capture library itself: one line, and the calls
# return 0 as with no real library, with no hang.
if(_windows)
  set(_self D5813_REAL=DATA5813.dll)
else()
  set(_self D5813_REAL=${_cap_lib})
endif()
host(self ${_cap} ${_self} D5813_CAPTURE=self.d5813cap -- ${_cap_lib} 1)
expect_rc(0)
expect("^load 1: dw_current 0, set 0, no mix table, 0, 0, 0, count 0, version 0\n" "${_out}")
expect("DATA5813 capture: D5813_REAL names the capture library itself \\([^\n]*DATA5813[^\n]*\\); every call returns 0 or null\r?\n" "${_err}")
file(COPY_FILE ${_cap}/self.d5813cap ${WORK}/self.d5813cap)
calls_in(self.d5813cap 8)
if(NOT _windows)
  # By another name: a link to it is the same library.
  file(CREATE_LINK ${_cap_lib} ${_cap}/other-name.so SYMBOLIC)
  host(self_link ${_cap} D5813_REAL=./other-name.so D5813_CAPTURE=off -- ${_cap_lib} 1)
  expect_rc(0)
  expect("DATA5813 capture: D5813_REAL names the capture library itself \\(./other-name.so\\)" "${_err}")
endif()

# Settings of 1024 bytes and more are used: a capture and a real library
# deep in folders of long names.
set(_deep long)
foreach(_i RANGE 5)
  string(REPEAT "d${_i}" 100 _part)
  string(APPEND _deep /${_part})
endforeach()
file(MAKE_DIRECTORY ${_cap}/${_deep})
if(_windows)
  file(COPY_FILE ${REAL} ${_cap}/${_deep}/DATA5813.real.dll)
  set(_real ${_deep}/DATA5813.real.dll)
else()
  file(COPY_FILE ${REAL} ${_cap}/${_deep}/libDATA5813.real.so)
  set(_real ${_cap}/${_deep}/libDATA5813.real.so)
endif()
string(LENGTH "${_deep}/long.d5813cap" _length)
if(_length LESS 1024)
  message(FATAL_ERROR "the long path has ${_length} bytes")
endif()
host(long ${_cap} D5813_CAPTURE=${_deep}/long.d5813cap D5813_REAL=${_real} -- ${_cap_lib} 1)
expect_rc(0)
expect("^load 1: dw_current 0, set 1, mix count 0, 1, 1, 1, count 1, version ok\n" "${_out}")
if(_err MATCHES "DATA5813 capture")
  fail("the capture library complained")
endif()
if(NOT EXISTS ${_cap}/${_deep}/long.d5813cap)
  fail("no capture at the long path")
endif()
file(COPY_FILE ${_cap}/${_deep}/long.d5813cap ${WORK}/long.d5813cap)
reader(long_dump capture dump long.d5813cap --json)
expect_rc(0)
expect("\"path\": \"[^\"]*d5d5d5d5[^\"]*DATA5813.real" "${_out}")

# A folder and a file named outside the ANSI code page: the capture is
# there under its name, and its paths are UTF-8.
set(_folder "${WORK}/測定 Größe")
layout(${_folder} ${CAPTURE})
host(unicode ${_folder} D5813_CAPTURE=測定.d5813cap -- ${_lib} 1)
expect_rc(0)
if(_err MATCHES "DATA5813 capture")
  fail("the capture library complained")
endif()
if(NOT EXISTS "${_folder}/測定.d5813cap")
  fail("no capture named 測定.d5813cap")
endif()
file(COPY_FILE "${_folder}/測定.d5813cap" ${WORK}/unicode.d5813cap)
reader(unicode_dump capture dump unicode.d5813cap --json)
expect_rc(0)
file(WRITE ${WORK}/unicode.json "${_out}")
# The host's path holds the folder's name where the host lies in it (Windows).
set(_host_there "")
if(_windows)
  set(_host_there 1)
endif()
execute_process(
  COMMAND ${PYTHON} -c "import json, sys; d = json.load(open(sys.argv[1], encoding='utf-8')); h = d['header']; sys.exit(0 if '測定 Größe' in h['real_library']['path'] and ('測定 Größe' in h['host'] or not sys.argv[2]) else 1)"
          ${WORK}/unicode.json "${_host_there}"
  RESULT_VARIABLE _valid ERROR_VARIABLE _py_err)
if(NOT _valid EQUAL 0)
  fail("the JSON is not valid or lacks the folder's name: ${_py_err}")
endif()

# A capture folder removed mid-session (Linux; Windows keeps a folder with
# an open file): said in one line, the calls go on.
if(NOT _windows)
  file(MAKE_DIRECTORY ${_cap}/gone)
  host(gone ${_cap} D5813_CAPTURE=${_cap}/gone/c.d5813cap -- ${_cap_lib} 1 --remove ${_cap}/gone)
  expect_rc(0)
  expect("^load 1: dw_current 0, set 1, mix count 0, 1, 1, 1, count 1, version ok\n" "${_out}")
  expect("DATA5813 capture: the capture file [^\n]*gone/c.d5813cap was removed \\(or its folder\\); the capture stops, calls pass through\n" "${_err}")
endif()
# A child of fork() passes its calls through: the capture is its parent's.
if(NOT _windows)
  host(fork ${_cap} D5813_CAPTURE=forked.d5813cap -- ${_cap_lib} 1 --fork)
  expect_rc(0)
  expect("^load 1: dw_current 0, set 1, mix count 0, 1, 1, 1, count 1, version ok\n" "${_out}")
  expect("DATA5813 capture: a forked process passes its calls through; the capture is its parent's\n" "${_err}")
  file(COPY_FILE ${_cap}/forked.d5813cap ${WORK}/forked.d5813cap)
  calls_in(forked.d5813cap 8)
endif()
message(STATUS "five loads kept, two processes apart, settings used")
