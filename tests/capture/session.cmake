# A host's session through the capture library over the real one, and the
# d5813 capture and record subcommands on what it recorded.
#   cmake -DEXE=<d5813> -DCAPTURE=<capture library> -DREAL=<real library>
#         -DWORK=<directory> -DEXPECTED=<demo.expected> [-DEMULATOR=<a|b>]
#         -DPYTHON=<python3> -DJSON_CHECK=<check_json.py> -DSCHEMA=<schema>
#         -P session.cmake
# Natively the host finds the capture library by its soname through
# LD_LIBRARY_PATH; on Windows the DLL lies beside the host's executable,
# with the real one beside it as DATA5813.real.dll, as a host team sets it up.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")

include(${CMAKE_CURRENT_LIST_DIR}/layout.cmake)

file(REMOVE_RECURSE ${WORK})
get_filename_component(_exe_name ${EXE} NAME)
capture_layout(${WORK} ${CAPTURE} REAL ${REAL} PROGRAMS ${EXE})
set(_host ${_layout_programs})
set(_env ${_layout_env})

# run(<name> <env...> -- <args...>): _out, _err, _rc of the run.
macro(run name)
  set(_e ${_env})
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
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${_e} ${_emulator} ${_host} ${_a}
                  WORKING_DIRECTORY ${WORK}
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  set(_what "${name}: d5813 ${_a}")
endmacro()
function(fail message)
  message(FATAL_ERROR "${_what}: ${message}\n--- stdout:\n${_out}\n--- stderr:\n${_err}")
endfunction()
function(expect_rc code)
  if(NOT "${_rc}" STREQUAL "${code}")
    fail("exit status ${_rc}, expected ${code}")
  endif()
endfunction()
# A function, not a macro: the regex reaches MATCHES as given. The match's
# first group comes back in _match.
function(expect_out regex)
  if(NOT _out MATCHES "${regex}")
    fail("stdout does not match '${regex}'")
  endif()
  set(_match "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

file(READ ${EXPECTED} _demo)

# The host prints the same with the capture library as without it.
run(demo D5813_CAPTURE=demo.d5813cap -- demo)
expect_rc(0)
if(NOT _out STREQUAL _demo)
  fail("the demo's report differs from ${EXPECTED}")
endif()
if(NOT EXISTS ${WORK}/demo.d5813cap)
  fail("no capture written")
endif()

# off: the calls only pass through; no file.
run(off D5813_CAPTURE=off -- demo)
expect_rc(0)
if(NOT _out STREQUAL _demo)
  fail("the demo's report differs from ${EXPECTED}")
endif()
file(GLOB _files ${WORK}/*.d5813cap)
list(LENGTH _files _n)
if(NOT _n EQUAL 1)
  fail("off wrote a capture: ${_files}")
endif()

# The default name: DATA5813-<process id>.d5813cap in the working directory.
run(default --unset=D5813_CAPTURE -- scales 1000000)
expect_rc(0)
file(GLOB _files RELATIVE ${WORK} ${WORK}/DATA5813-*.d5813cap)
if(NOT _files MATCHES "^DATA5813-[0-9]+[.]d5813cap$")
  fail("no capture under the default name: '${_files}'")
endif()

# Without the real library: one line, and the calls return 0.
run(no_real D5813_REAL=${WORK}/none D5813_CAPTURE=off -- scales 1000000)
if(NOT _err MATCHES "DATA5813 capture: the real library [^\n]*none does not load")
  fail("no line about the missing real library")
endif()
if(NOT _rc MATCHES "^[01]$")
  fail("exit status ${_rc}")
endif()

# The help pages give the exit statuses.
foreach(_page "capture" "record" "capture|trim" "record|show")
  string(REPLACE "|" ";" _args "${_page}")
  run(help -- ${_args} --help)
  expect_rc(0)
  expect_out("\nExit status: 0 done [^\n]*, 2 bad usage[^.]*74 when the output")
endforeach()

# Reading the capture: the relay log, with host writes by field.
run(dump -- capture dump demo.d5813cap)
expect_rc(0)
# The host's first call: the mixed event table, by the export it binds
# (the DLL's original _d_mixeventnum@0; the C name d_mixeventtable elsewhere).
expect_out("\n000001 t1 Call _d_mixevent(table|num)@0\\(\\)\n")
expect_out("\n([0-9]+) t1 Call _d_SetAddr5813@16\\(0, record#0, host:0x[0-9a-f]+, host:0x[0-9a-f]+\\)\n")
expect_out("\n([0-9]+) t1  lib  record#0 logdata@27652 = 0x[0-9a-f]+ \\(was 0x00000000\\)\n")
expect_out("\n([0-9]+) t1  host record#0 ior@26720 = 1467700 \\(was 0\\)\n")
expect_out("\n([0-9]+) t1 Ret  _d2_mcond_wavelen@12\\(\\) retval=1310\n")
# Caller arrays in a notation of their own, their elements by type, doubles
# as values; host writes that change nothing are left out.
expect_out("\n([0-9]+) t1 Call _d2_distrange@8\\(500000, array:i32\\[17\\]\\)\n")
expect_out("\n([0-9]+) t1  out scales\\[0\\] = 50000 \\(was 0\\)\n")
expect_out("\n([0-9]+) t1 Call _dg_saGetSpectralAtt@4\\(array:f64\\[4\\]\\)\n")
expect_out("\n([0-9]+) t1  out att\\[1\\] = 0[.][0-9]+ \\(was 0\\)\n")
string(REGEX MATCHALL " = [^\n]* \\(was [^\n]*\\)\n" _writes "${_out}")
foreach(_write IN LISTS _writes)
  string(REGEX REPLACE "^ = (.*) \\(was (.*)\\)\n$" "\\1" _value "${_write}")
  string(REGEX REPLACE "^ = (.*) \\(was (.*)\\)\n$" "\\2" _was "${_write}")
  if(_value STREQUAL _was)
    fail("a write that changes nothing is shown: ${_write}")
  endif()
endforeach()
if(_out MATCHES "torn tail")
  fail("a whole capture reported torn")
endif()
run(dump_filtered -- capture dump demo.d5813cap --export d2_mcond_pulse)
expect_rc(0)
string(REGEX MATCHALL "Call [^(]+" _calls "${_out}")
list(REMOVE_DUPLICATES _calls)
if(NOT _calls STREQUAL "Call _d2_mcond_pulse@12")
  fail("--export shows ${_calls}")
endif()

# Counts, and the bytes per call of the demo's session.
run(stats -- capture stats demo.d5813cap)
expect_rc(0)
expect_out("^capture demo.d5813cap: ([0-9]+) calls, ")
set(_calls ${_match})
expect_out("\n  in all  ([0-9]+)[.][0-9] bytes per call\n")
if(_match GREATER_EQUAL 200)
  fail("${_match} bytes per call, more than 200")
endif()

# A smaller capture that replays: the setup calls first, then the range.
run(trim -- capture trim demo.d5813cap --calls 100-120 -o trim.d5813cap)
expect_rc(0)
expect_out("^wrote trim.d5813cap: calls 100-120 \\(21 calls after [0-9]+ setup calls and [0-9]+ images\\), ")
# Every form of --calls the replay takes: A-B, A- and N.
run(trim_open -- capture trim demo.d5813cap --calls 700- -o trim-open.d5813cap)
expect_rc(0)
expect_out("^wrote trim-open.d5813cap: calls 700-${_calls} \\(([0-9]+) calls after ")
run(trim_one -- capture trim demo.d5813cap --calls 300 -o trim-one.d5813cap)
expect_rc(0)
expect_out("^wrote trim-one.d5813cap: calls 300-300 \\(1 calls after ")
foreach(_bad 0 5-3 -5 x 3-x)
  run(trim_bad -- capture trim demo.d5813cap --calls ${_bad} -o bad.d5813cap)
  expect_rc(2)
endforeach()
# The output never overwrites the input: by its name, another path to it, a
# symbolic and a hard link. Status 2, one line, the input as it was.
file(CREATE_LINK demo.d5813cap ${WORK}/demo-symlink.d5813cap SYMBOLIC)
file(CREATE_LINK ${WORK}/demo.d5813cap ${WORK}/demo-hardlink.d5813cap)
file(SHA256 ${WORK}/demo.d5813cap _demo_sum)
foreach(_out_file demo.d5813cap ./demo.d5813cap demo-symlink.d5813cap demo-hardlink.d5813cap)
  run(trim_onto_input -- capture trim demo.d5813cap --calls 1-5 -o ${_out_file})
  expect_rc(2)
  string(REGEX REPLACE "[.]" "[.]" _re "${_out_file}")
  if(NOT _err MATCHES "^d5813: capture trim: ${_re} is the input file demo[.]d5813cap: [^\n]+\r?\n$")
    fail("not the one line naming the input")
  endif()
  file(SHA256 ${WORK}/demo.d5813cap _sum)
  if(NOT _sum STREQUAL _demo_sum)
    fail("the input was written")
  endif()
endforeach()
file(REMOVE ${WORK}/demo-symlink.d5813cap ${WORK}/demo-hardlink.d5813cap)
# A write that fails is status 74, as every failed write, the file named.
if(EXISTS /dev/full AND NOT _exe_name MATCHES "[.]exe$")
  run(trim_full -- capture trim demo.d5813cap --calls 1-5 -o /dev/full)
  expect_rc(74)
  if(NOT _err MATCHES "^d5813: cannot write '/dev/full': ")
    fail("the failed write does not name the file")
  endif()
endif()
run(trim_dump -- capture dump trim.d5813cap)
expect_rc(0)
expect_out("Call _d_SetAddr5813@16\\(3, record#3, [^\n]*\\) \\[setup\\]\n")
expect_out("\n000100 t1 Call ")
expect_out("\n000120 t1 Ret  ")
if(_out MATCHES "\n000121 ")
  fail("the trimmed capture holds call 121")
endif()

# A capture cut short inside a frame: its whole calls, and the torn tail.
# The cut lies halfway into the frame at three fifths of the file, found
# from the frames' lengths: where three fifths falls depends on the paths
# in the header.
execute_process(COMMAND ${PYTHON} -c [[
import struct, sys
d = open(sys.argv[1], 'rb').read()
at = 8
while True:
    end = at + 8 + struct.unpack_from('<I', d, at)[0]
    if end > len(d) * 3 // 5:
        break
    at = end
open(sys.argv[2], 'wb').write(d[:(at + end) // 2])
]] ${WORK}/demo.d5813cap ${WORK}/torn.d5813cap RESULT_VARIABLE _py)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "cannot cut the capture")
endif()
run(torn -- capture stats torn.d5813cap)
expect_rc(0)
expect_out("^capture torn.d5813cap: ([0-9]+) calls, ")
if(NOT _match LESS _calls OR _match LESS 100)
  fail("${_match} whole calls of ${_calls}")
endif()
expect_out("\ntorn tail at byte [0-9]+: [0-9]+ bytes skipped \\(a frame of [0-9]+ bytes cut short after [0-9]+ of them\\)\n")

# Records by field, from the capture at a call and as a raw image.
run(record_show -- record show demo.d5813cap --slot 2 --at 300)
expect_rc(0)
expect_out("\n  mcond_wavelen +668  1550\n")
run(record_diff -- record diff demo.d5813cap demo.d5813cap --slot 1 --at 7 --at-b 700)
expect_rc(0)
expect_out("\n  mcond_wavelen@668: 0 -> 1383\n")

# A raw record file: 30686 bytes, mcond_wavelen 1550 and ior 1468200.
execute_process(COMMAND ${PYTHON} -c
  "import struct, sys; r = bytearray(30686); struct.pack_into('<i', r, 668, 1550); struct.pack_into('<i', r, 26720, 1468200); open(sys.argv[1], 'wb').write(r)"
  ${WORK}/record.bin RESULT_VARIABLE _py)
if(NOT _py EQUAL 0)
  message(FATAL_ERROR "cannot write the record file")
endif()
run(record_raw -- record show record.bin)
expect_rc(0)
expect_out("^record of record.bin\n")
expect_out("\n  ior +26720  1468200\n")
run(record_raw_diff -- record diff record.bin demo.d5813cap --slot 2 --at 300)
expect_rc(0)
expect_out("\n  zerocursor@672: 0 -> 120\n")
if(_out MATCHES "mcond_wavelen|ior@")
  fail("fields that are equal are named as differing")
endif()
run(record_short -- record show session.cmake.missing)
expect_rc(2)

# JSON of every subcommand against the schema.
foreach(_case "capture|dump|demo.d5813cap" "capture|stats|torn.d5813cap"
              "capture|trim|demo.d5813cap|--calls|5-9|-o|small.d5813cap"
              "record|show|trim.d5813cap|--at|110" "record|diff|demo.d5813cap|trim.d5813cap|--at|110"
              "record|show|record.bin")
  string(REPLACE "|" ";" _args "${_case}")
  run(json -- ${_args} --json)
  expect_rc(0)
  file(WRITE ${WORK}/doc.json "${_out}")
  execute_process(COMMAND ${PYTHON} ${JSON_CHECK} --schema ${SCHEMA} ${WORK}/doc.json
                  RESULT_VARIABLE _valid OUTPUT_VARIABLE _vout ERROR_VARIABLE _verr)
  if(NOT _valid EQUAL 0)
    fail("the JSON does not pass the schema: ${_vout}${_verr}")
  endif()
endforeach()
