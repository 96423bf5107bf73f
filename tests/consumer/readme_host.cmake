# The README's Linux host, as the README says to build and run it: its C
# program, its shell lines with PREFIX the installed tree, then the program
# started with no LD_LIBRARY_PATH (the run path the lines give it), printing
# the README's output.
#   README PREFIX WORK C_COMPILER [C_FLAGS EXE_LINKER_FLAGS]: the build's flags go
#   after the compiler, so a sanitized or -m32 build links a host of its own kind
cmake_minimum_required(VERSION 3.20)
file(READ "${README}" _readme)
string(FIND "${_readme}" "\n## A Linux host\n" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "${README} has no section '## A Linux host'")
endif()
string(SUBSTRING "${_readme}" ${_at} -1 _section)
foreach(_kind c sh text)
  if(NOT _section MATCHES "\n```${_kind}\n(.*)")
    message(FATAL_ERROR "the README's Linux host has no ```${_kind} block")
  endif()
  string(FIND "${CMAKE_MATCH_1}" "\n```" _close)
  string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${_close} _block_${_kind})
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/host.c" "${_block_c}\n")
# The lines name a prefix of the reader's and the compiler as cc.
string(REGEX REPLACE "(^|\n)PREFIX=[^\n]*" "\\1PREFIX='${PREFIX}'" _lines "${_block_sh}")
string(REGEX REPLACE "(^|\n)cc " "\\1'${C_COMPILER}' ${C_FLAGS} ${EXE_LINKER_FLAGS} " _lines "${_lines}")
if(_lines STREQUAL _block_sh)
  message(FATAL_ERROR "the README's lines set no PREFIX")
endif()
file(WRITE "${WORK}/build.sh" "set -e\nunset LD_LIBRARY_PATH\n${_lines}\n")
execute_process(COMMAND sh build.sh WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the README's lines failed (${_rc}):\n${_lines}\n${_out}${_err}")
endif()
string(STRIP "${_out}" _out)
string(STRIP "${_block_text}" _expected)
if(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "the README's host printed\n${_out}\nand the README shows\n${_expected}")
endif()
message(STATUS "the README's host builds and prints what the README shows")
