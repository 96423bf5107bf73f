# d5813-conform --replay on captured host sessions: the d5813 demo and a
# small C host (replay_host.c) recorded through the capture library over the
# real one, replayed against the real library and against mutants with one
# planted fault each.
#   cmake -DCONFORM=<d5813-conform> -DEXE=<d5813> -DHOST=<replay_host>
#         -DPROOF_HOST=<proof_host> -DCAPTURE=<capture library> -DREAL=<real library>
#         -DWORK=<directory>
#         -DPYTHON=<python3> -DMUTANTS=<name=file|...> [-DEMULATOR=<a|b>]
#         -P replay_test.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
string(REPLACE "|" ";" _mutants "${MUTANTS}")
foreach(_m ${_mutants})
  string(REGEX REPLACE "=.*" "" _name "${_m}")
  string(REGEX REPLACE "^[^=]*=" "" _file "${_m}")
  set(MUTANT_${_name} ${_file})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

file(REMOVE_RECURSE ${WORK})
capture_layout(${WORK} ${CAPTURE} REAL ${REAL} PROGRAMS ${EXE} ${HOST} ${PROOF_HOST})
list(GET _layout_programs 0 _d5813)
list(GET _layout_programs 1 _host)
list(GET _layout_programs 2 _proof_host)
set(_env ${_layout_env})

function(fail message)
  message(FATAL_ERROR "${_what}: ${message}\n--- stdout:\n${_out}\n--- stderr:\n${_err}")
endfunction()
# capture(<file> <program> <args...>): a session through the capture library.
function(capture file program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_env} D5813_CAPTURE=${file} ${_emulator}
                          ${program} ${ARGN}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  RESULT_VARIABLE _rc)
  set(_what "capture ${program} ${ARGN}")
  if(NOT _rc EQUAL 0 OR NOT EXISTS ${WORK}/${file})
    fail("exit status ${_rc}, or no ${file}")
  endif()
endfunction()
# replay(<expected status> <args...>): d5813-conform, in _out.
macro(replay code)
  execute_process(COMMAND ${_emulator} ${CONFORM} ${ARGN}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                  RESULT_VARIABLE _rc)
  string(REPLACE ";" " " _what "d5813-conform ${ARGN}")
  if(NOT "${_rc}" STREQUAL "${code}")
    fail("exit status ${_rc}, expected ${code}")
  endif()
endmacro()
function(expect regex)
  if(NOT _out MATCHES "${regex}")
    fail("stdout does not match '${regex}'")
  endif()
  set(_match "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
# The calls of a capture, as the capture reader counts them.
function(calls_of file var)
  execute_process(COMMAND ${_emulator} ${_d5813} capture stats ${file} WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  set(_what "d5813 capture stats ${file}")
  expect("^capture [^\n]*: ([0-9]+) calls, ")
  set(${var} ${_match} PARENT_SCOPE)
endfunction()

capture(demo.d5813cap ${_d5813} demo)
capture(host.d5813cap ${_host})
capture(proof.d5813cap ${_proof_host})
calls_of(demo.d5813cap _demo_calls)

# The real library agrees with its own session, call for call.
replay(0 --replay demo.d5813cap ${REAL})
expect("\nreplayed ${_demo_calls} calls, 0 skipped: every call agrees\n")
replay(0 --replay host.d5813cap ${REAL} --json host.json)
# Without a LIBRARY, from the build tree: the library the build made (in
# the tree's src/, or beside the program on Windows).
replay(0 --replay host.d5813cap)
expect("\nreplayed 23 calls, 0 skipped: every call agrees\n")
expect("\nreplayed 23 calls, 0 skipped: every call agrees\n")

# Each fault at the host's call that reaches it, named; the calls before it agree.
set(_cases
  "stray_write|6|_d2_unittype@12\\(0, 2, 1\\)|\n  record 0, byte 27674: 00 in the capture, 01 here\n"
  "field_off|7|_d2_sc_vshift@12\\(1, 12345, 1\\)|\n  record 1, sc_vshift \\(26840\\): 12345 in the capture, 3160320 here\n"
  "autodata_forward|10|_d2_autodata@12\\(0, record#0\\+27684, 1\\)|\n  record 0, autodata \\(27692\\): "
  "crash_on_input|13|_dg_WavelenToPosition@8\\(1661 |\n  ended: [^\n]+ during the call\n"
  "hang_on_input|15|_dg_PositionToWavelen@4\\(451\\)|\n  no return within the time limit \\(killed\\)\n")
if(DEFINED MUTANT_pops_short)
  list(APPEND _cases "pops_short|9|_d2_mark_ast@12\\(0, 7, 1\\)|\n  the stack: _d2_mark_ast@12 pops ")
endif()
if(DEFINED MUTANT_array_low_half)
  list(APPEND _cases "array_low_half|11|_d_logdata@4\\(0\\)|\n  result: host:0x[0-9a-f]+ in the capture, host:0x[0-9a-f]+ here\n")
endif()
foreach(_case ${_cases})
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _name)
  list(GET _case 1 _call)
  list(GET _case 2 _export)
  list(GET _case 3 _difference)
  math(EXPR _before "${_call} - 1")
  replay(1 --replay host.d5813cap ${MUTANT_${_name}} --timeout 3)
  expect("\ndivergence at call ${_call}, thread 1: ${_export}")
  expect("${_difference}")
  expect("\n${_before} calls agreed before it\n")
endforeach()

# A fault the demo reaches: the first call that shows it, every call before
# it agreeing (a replay of them alone agrees too).
replay(1 --replay demo.d5813cap ${MUTANT_distance_order})
expect("\ndivergence at call ([0-9]+), thread 1: _d_distiorap@12\\([^\n]*\\)\n  result: [^\n]+ in the capture, [^\n]+ here\n")
set(_at ${_match})
math(EXPR _before "${_at} - 1")
replay(0 --replay demo.d5813cap ${MUTANT_distance_order} --calls 1-${_before})
expect("\nreplayed ${_before} calls, 0 skipped: every call agrees\n")
# A library that ends the process inside a call.
replay(1 --replay demo.d5813cap ${MUTANT_exit_in_call})
expect("\ndivergence at call [0-9]+, thread 1: _dg_saGetSpectralAtt@4\\(array:f64\\[4\\]\\)\n  ended: exit status 0 during the call\n")

# A range: the library's state from the setup calls, the memory as the
# range's first call found it.
replay(0 --replay host.d5813cap ${REAL} --calls 4-8)
expect("\nreplayed 5 calls, 0 skipped, after 3 setup calls: every call agrees\n")
replay(0 --replay host.d5813cap ${REAL} --calls 16-)
expect("\nreplayed 8 calls, 0 skipped, after 3 setup calls: every call agrees\n")
replay(1 --replay host.d5813cap ${MUTANT_field_off} --calls 7)
expect("\ndivergence at call 7, thread 1: _d2_sc_vshift@12\\(1, 12345, 1\\)\n")
expect("\n0 calls agreed before it, after 3 setup calls\n")
# The search work areas as the last call found them, found through the
# export that hands them out.
replay(0 --replay host.d5813cap ${REAL} --calls 23)
expect("\nreplayed 1 call, 0 skipped, after 4 setup calls: every call agrees\n")
replay(0 --replay demo.d5813cap ${REAL} --calls 300-400)
expect("\nreplayed 101 calls, 0 skipped, after [0-9]+ setup calls: every call agrees\n")
replay(2 --replay host.d5813cap ${REAL} --calls 8-4)
replay(2 --replay host.d5813cap ${REAL} --calls 0-4)

# A capture cut inside a frame: its whole calls replay, the torn tail is named.
file(SIZE ${WORK}/demo.d5813cap _size)
math(EXPR _keep "${_size} * 2 / 3")
execute_process(COMMAND ${PYTHON} -c
  "import sys; d = open(sys.argv[1], 'rb').read(); open(sys.argv[2], 'wb').write(d[:int(sys.argv[3])])"
  ${WORK}/demo.d5813cap ${WORK}/torn.d5813cap ${_keep} RESULT_VARIABLE _py)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "cannot cut the capture")
endif()
calls_of(torn.d5813cap _torn_calls)
replay(0 --replay torn.d5813cap ${REAL})
expect("\nreplayed ${_torn_calls} calls, 0 skipped: every call agrees; torn tail at byte [0-9]+: [0-9]+ bytes skipped \\([^\n]+\\)\n")

# A host whose call faults inside the real library (the crash_on_input
# mutant as the real one): the capture ends with that call, written before
# it ran, and its replay ends in it as the host did.
set(_crash ${WORK}/crash)
capture_layout(${_crash} ${CAPTURE} REAL ${MUTANT_crash_on_input} PROGRAMS ${HOST})
set(_crash_env ${_layout_env})
set(_crash_host ${_layout_programs})
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_crash_env} D5813_CAPTURE=crash.d5813cap
                        ${_emulator} ${_crash_host}
                WORKING_DIRECTORY ${_crash} OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                RESULT_VARIABLE _rc)
set(_what "the host over the crash_on_input mutant, through the capture library")
# Under wine the debugger that reports an unhandled exception sometimes ends
# the process with status 0: its report is the crash then.
if(_rc EQUAL 0 AND _emulator AND _out MATCHES "Unhandled exception: page fault")
  set(_rc "crashed")
endif()
if(_rc EQUAL 0 OR NOT EXISTS ${_crash}/crash.d5813cap)
  fail("exit status ${_rc}, expected a crash and a capture")
endif()
execute_process(COMMAND ${_emulator} ${_d5813} capture dump ${_crash}/crash.d5813cap
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                RESULT_VARIABLE _rc)
set(_what "d5813 capture dump crash.d5813cap")
expect("\n0*13 t1 Call _dg_WavelenToPosition@8\\(1661\\)\n0*13 t1 \\(no return: the host ended inside this call\\)\n$")
replay(1 --replay ${_crash}/crash.d5813cap ${MUTANT_crash_on_input} --timeout 3)
expect("\ndivergence at call 13, thread 1: _dg_WavelenToPosition@8\\(1661 [^\n]*\n  ended: [^\n]+ during the call\n  as in the capture, which ends inside this call\n12 calls agreed before it\n")
replay(1 --replay ${_crash}/crash.d5813cap ${REAL})
expect("\ndivergence at call 13, thread 1: _dg_WavelenToPosition@8\\(1661 [^\n]*\n  returned here; the captured host ended inside this call\n12 calls agreed before it\n")

# What cannot be replayed: status 3, with the reason.
replay(3 --replay ${CMAKE_CURRENT_LIST_FILE} ${REAL})
expect("cannot replay [^\n]*: not a capture file")
replay(3 --replay host.d5813cap ${WORK}/no-such-library)
expect("cannot load [^\n]*no-such-library")
# A bare name found nowhere: where the replay looked.
replay(3 --replay host.d5813cap no-such-library)
expect("\nd5813-conform: no no-such-library beside this program, in its ../lib or its build tree's ../src, nor on the loader path")

# No report overwrites what the replay reads: the capture by its name,
# another path to it, a symbolic and a hard link, and the library. Status 2,
# one line, the file as it was.
file(COPY_FILE ${WORK}/host.d5813cap ${WORK}/keep.d5813cap)
file(CREATE_LINK keep.d5813cap ${WORK}/keep-symlink.d5813cap SYMBOLIC)
file(CREATE_LINK ${WORK}/keep.d5813cap ${WORK}/keep-hardlink.d5813cap)
get_filename_component(_real_name ${REAL} NAME)
file(COPY_FILE ${REAL} ${WORK}/keep-${_real_name})
file(SHA256 ${WORK}/keep.d5813cap _keep_sum)
file(SHA256 ${WORK}/keep-${_real_name} _keep_lib_sum)
foreach(_case "--json|keep.d5813cap|capture" "--junit|./keep.d5813cap|capture"
              "--reproducer|keep-symlink.d5813cap|capture" "--json|keep-hardlink.d5813cap|capture"
              "--junit|keep-${_real_name}|library")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _flag)
  list(GET _case 1 _file)
  list(GET _case 2 _input)
  replay(2 --replay keep.d5813cap ${WORK}/keep-${_real_name} ${_flag} ${_file})
  string(REGEX REPLACE "[.]" "[.]" _file_re "${_file}")
  if(NOT _err MATCHES "^d5813-conform: ${_flag} ${_file_re} is the ${_input} [^\n]+: write it to another file\r?\n$"
     OR NOT _out STREQUAL "")
    fail("not the one line naming the ${_input}")
  endif()
  file(SHA256 ${WORK}/keep.d5813cap _sum)
  file(SHA256 ${WORK}/keep-${_real_name} _lib_sum)
  if(NOT _sum STREQUAL _keep_sum OR NOT _lib_sum STREQUAL _keep_lib_sum)
    fail("an input was written")
  endif()
endforeach()

# A replay that compared no call is no pass: a capture made with no real
# library, every call skipped. Status 4, in the JSON and JUnit reports too.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_env} D5813_REAL=${WORK}/none
                        D5813_CAPTURE=nolib.d5813cap ${_emulator} ${_d5813} scales 1000000
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
replay(4 --replay nolib.d5813cap ${REAL} --json nolib.json --junit nolib.xml)
expect("\nreplayed 0 calls, 2 skipped: no call was compared, which is no pass\n")
if(_out MATCHES "every call agrees")
  fail("a replay of skipped calls agrees")
endif()
execute_process(COMMAND ${PYTHON} -c [[
import json, sys
r = json.load(open(sys.argv[1]))
assert r["result"] == "compared nothing" and r["replayed"] == 0 and r["skipped"] == 2, r
import xml.dom.minidom as m
f = m.parse(sys.argv[2]).getElementsByTagName("failure")
assert len(f) == 1 and f[0].getAttribute("message") == "compared nothing", f
]] ${WORK}/nolib.json ${WORK}/nolib.xml RESULT_VARIABLE _py ERROR_VARIABLE _err)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "nolib.json: ${_err}")
endif()
# The same for a range whose calls were all skipped: a trimmed capture.
replay(4 --replay nolib.d5813cap ${REAL} --calls 2)

# Another export table: replayed by ordinal, with a note; a call of an
# ordinal this runner's table lacks cannot be replayed. (The header's
# fingerprint, or the first call's ordinal, changed and the frame's CRC
# made again.)
execute_process(COMMAND ${PYTHON} -c [[
import struct, sys, zlib
d = bytearray(open(sys.argv[1], 'rb').read())
def frames():
    at = 8
    while at + 8 <= len(d):
        n = struct.unpack_from('<I', d, at)[0]
        yield at + 4, n
        at += 8 + n
def patch(body, n, offset, fmt, value):
    struct.pack_into(fmt, d, body + offset, value)
    struct.pack_into('<I', d, body + n, zlib.crc32(bytes(d[body:body + n])))
body, n = next(frames())
patch(body, n, 5, '<I', 0x12345678)
open(sys.argv[2], 'wb').write(d)
call = next((b, k) for b, k in frames() if d[b] == 3)
patch(call[0], call[1], 2, '<H', 999)
open(sys.argv[3], 'wb').write(d)
]] ${WORK}/host.d5813cap ${WORK}/other_table.d5813cap ${WORK}/no_ordinal.d5813cap
  RESULT_VARIABLE _py ERROR_VARIABLE _err)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "cannot patch the capture: ${_err}")
endif()
replay(0 --replay other_table.d5813cap ${REAL})
expect("\nnote: the capture's export table is not this runner's \\(fingerprint 12345678, this runner's [0-9a-f]+\\): its calls are replayed by ordinal\n")
expect("\nreplayed 23 calls, 0 skipped: every call agrees\n")
replay(3 --replay no_ordinal.d5813cap ${REAL})
expect("cannot replay [^\n]*: call 1 is of ordinal 999, which this runner's table lacks\n")

# The JSON report.
execute_process(COMMAND ${PYTHON} -c [[
import json, sys
r = json.load(open(sys.argv[1]))
assert r["mode"] == "replay" and r["result"] == "agrees", r
assert r["calls"] == 23 and r["replayed"] == 23 and r["skipped"] == 0, r
assert "divergence" not in r, r
]] ${WORK}/host.json RESULT_VARIABLE _py ERROR_VARIABLE _err)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "host.json: ${_err}")
endif()
replay(1 --replay host.d5813cap ${MUTANT_field_off} --json field_off.json --junit field_off.xml)
execute_process(COMMAND ${PYTHON} -c [[
import json, sys
r = json.load(open(sys.argv[1]))
d = r["divergence"]
assert r["result"] == "diverges" and r["replayed"] == 6, r
assert d["sequence"] == 7 and d["thread"] == 1 and d["export"] == "_d2_sc_vshift@12", d
assert d["arguments"] == ["1", "12345", "1"], d
assert any("sc_vshift (26840)" in x for x in d["differences"]), d
import xml.dom.minidom as m
t = m.parse(sys.argv[2]).getElementsByTagName("testcase")
assert len(t) == 1, t
f = t[0].getElementsByTagName("failure")
assert len(f) == 1 and "call 7, thread 1: _d2_sc_vshift@12" in f[0].firstChild.data, f
]] ${WORK}/field_off.json ${WORK}/field_off.xml RESULT_VARIABLE _py ERROR_VARIABLE _err)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "field_off.json: ${_err}")
endif()

# The reproducer: the divergent call as a C program, compiled and run. It
# shows the divergence against the mutant (a non-zero status) and passes
# against the real library.
if(NOT DEFINED COMPILER)
  return()
endif()
separate_arguments(_flags UNIX_COMMAND "${FLAGS}")
set(_libs "")
if(LIBS)
  set(_libs -l${LIBS})
endif()
foreach(_case "field_off|host|7|1" "distance_order|demo|[0-9]+|1" "crash_on_input|host|13|crash"
              "spectral_order|proof|[0-9]+|1")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _name)
  list(GET _case 1 _capture)
  list(GET _case 2 _call)
  list(GET _case 3 _status)
  replay(1 --replay ${_capture}.d5813cap ${MUTANT_${_name}} --reproducer repro_${_name}.c)
  expect("\nreproducer: repro_${_name}.c \\(calls (${_call}) to ${_call} after the setup calls\\)\n")
  set(_exe ${WORK}/repro_${_name}${EXE_SUFFIX})
  execute_process(COMMAND ${COMPILER} ${_flags} -std=c99 -Wall -Wextra -Werror -o ${_exe}
                          ${WORK}/repro_${_name}.c ${_libs}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  set(_what "the reproducer of ${_name}")
  if(NOT _rc EQUAL 0)
    fail("it does not compile")
  endif()
  execute_process(COMMAND ${_emulator} ${_exe} ${MUTANT_${_name}} RESULT_VARIABLE _rc
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_status STREQUAL "crash")
    if(_rc EQUAL 0 OR NOT _out MATCHES "(^|\n)call ${_call}: _dg_WavelenToPosition@8\n"
       OR _out MATCHES "agrees")
      fail("against the mutant, status ${_rc}: no crash in call ${_call}")
    endif()
  elseif(NOT _rc EQUAL 1 OR NOT _out MATCHES "\ncall [0-9]+: [^\n]+ in the capture, [^\n]+ here\nthe library differs from the capture\n")
    fail("against the mutant, status ${_rc}: the divergence is not shown")
  elseif(_name STREQUAL "spectral_order" AND NOT _out MATCHES "\ncall [0-9]+: att\\[[0-3]\\]: [^\n]+ in the capture")
    # A caller array's element by its name and index, as the replay names it.
    fail("against the mutant, the array's element is not named")
  endif()
  execute_process(COMMAND ${_emulator} ${_exe} ${REAL} RESULT_VARIABLE _rc
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT _out MATCHES "\nthe library agrees with the capture\n$")
    fail("against the real library, status ${_rc}")
  endif()
endforeach()
