# CTest cases of d5813-conform itself; the mutants it must catch are in
# tests/mutants.

# d5813_conform_case(<name> RC <status> ARGS <args...> [STDOUT <regex>]
#                    [STDERR <regex>] [REPORTS])
function(d5813_conform_case name)
  cmake_parse_arguments(C "REPORTS" "RC;STDOUT;STDERR" "ARGS" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  if(C_REPORTS)
    list(APPEND C_ARGS --json ${_out}.json --junit ${_out}.xml)
  endif()
  list(JOIN C_ARGS "|" _args)
  set(_defs "-DEXE=$<TARGET_FILE:d5813-conform>" "-DARGS=${_args}" "-DEXPECT_RC=${C_RC}")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" _emulator)
    list(APPEND _defs "-DEMULATOR=${_emulator}")
  endif()
  if(DEFINED C_STDOUT)
    list(APPEND _defs "-DSTDOUT_REGEX=${C_STDOUT}")
  endif()
  if(DEFINED C_STDERR)
    list(APPEND _defs "-DSTDERR_REGEX=${C_STDERR}")
  endif()
  if(C_REPORTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    list(APPEND _defs "-DJSON_FILE=${_out}.json" "-DJUNIT_FILE=${_out}.xml"
         "-DPYTHON=${Python3_EXECUTABLE}")
  endif()
  add_test(NAME d5813_conform_${name}
           COMMAND ${CMAKE_COMMAND} ${_defs} -P ${PROJECT_SOURCE_DIR}/tests/programs/run_case.cmake)
endfunction()

# This build's library conforms, every family passing; on Windows the DLL
# beside the program is the default.
if(WIN32)
  set(_own "")
else()
  set(_own $<TARGET_FILE:DATA5813>)
endif()
if(NOT D5813_TEST_EXTRA_EXPORT)
  d5813_conform_case(own_library RC 0 ARGS ${_own} --strict REPORTS
                     STDOUT "\ntotal +[0-9]+ +[0-9]+ +0 +0 +0 +[0-9]+\n.*result: conforms\n")
else()
  # The table's extra export, which no case calls: --strict fails naming it,
  # a plain run names it in a note.
  d5813_conform_case(uncovered_export RC 1 ARGS ${_own} --strict REPORTS
                     STDOUT "\ntotal +[0-9]+ +[0-9]+ +0 +0 +0 +[0-9]+\n\nno case calls [A-Za-z0-9_]+\n.*result: does not conform\n")
  d5813_conform_case(uncovered_note RC 0 ARGS ${_own}
                     STDOUT "\nexports no case calls [(]not failures; --strict counts them[)]:\n  no case calls [A-Za-z0-9_]+\n.*result: conforms\n")
endif()
d5813_conform_case(one_family RC 0 ARGS ${_own} --family spectral --family graphscale
                   STDOUT "\ngraphscale +7 +7 +0 +0 +0 +0\nspectral +3 +3 +0 +0 +0 +0\ntotal ")
d5813_conform_case(list RC 0 ARGS --list STDOUT "\nspectral +an empty slot gets the marker  \\[mends: ")

# Bad usage is status 2; a library that does not load is status 3.
d5813_conform_case(unknown_option RC 2 ARGS --frobnicate STDERR "unknown option --frobnicate")
d5813_conform_case(unknown_family RC 2 ARGS ${_own} --family nosuch STDERR "unknown family nosuch")
d5813_conform_case(bad_timeout RC 2 ARGS --timeout 0 STDERR "--timeout needs a positive")
d5813_conform_case(missing_library RC 3 ARGS ${CMAKE_CURRENT_BINARY_DIR}/no-such-library
                   STDOUT "cannot run: ")
d5813_conform_case(bad_full_every RC 2 ARGS --against x --full-every 0
                   STDERR "--full-every needs a number")
d5813_conform_case(against_without_library RC 2 ARGS --against STDERR "--against needs a library")

# A number out of its option's range is bad usage, never wrapped round or
# cut: name;option;value;message.
foreach(_row
    "seed_negative;--seed;-1;--seed needs an unsigned integer, 0 to 18446744073709551615 [(]got '-1'[)]"
    "seed_past_64_bits;--seed;18446744073709551616;--seed needs an unsigned integer.*got '18446744073709551616'"
    "seed_plus;--seed;+1;--seed needs an unsigned integer"
    "seed_not_whole;--seed;1.5;--seed needs an unsigned integer"
    "calls_negative;--calls;-5;--calls needs a number of calls, 1 to 10000000 [(]got '-5'[)]"
    "calls_too_many;--calls;10000001;--calls needs a number of calls, 1 to 10000000"
    "full_every_negative;--full-every;-1;--full-every needs a number of calls, 1 to 1000000 [(]got '-1'[)]"
    "timeout_negative;--timeout;-1;--timeout needs a positive number of seconds, up to 1000000"
    "timeout_infinite;--timeout;inf;--timeout needs a positive number"
    "timeout_too_long;--timeout;1e300;--timeout needs a positive number")
  list(GET _row 0 _name)
  list(GET _row 1 _option)
  list(GET _row 2 _value)
  list(GET _row 3 _message)
  d5813_conform_case(range_${_name} RC 2 ARGS x --against y ${_option} ${_value}
                     STDERR "^d5813-conform: ${_message}")
endforeach()

# Bad usage is told as such before any report file is looked at.
d5813_conform_case(usage_before_reports RC 2
                   ARGS x --family nosuch --json ${CMAKE_CURRENT_BINARY_DIR}/no-such-directory/r.json
                   STDERR "^d5813-conform: unknown family nosuch\n")

# Output that cannot be written ends every mode with status 74 and one line:
# standard output on a full device, and each report file that cannot be made
# (before the run) or written (after it).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_conform_run $<TARGET_FILE:d5813-conform>)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(_conform_run ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:d5813-conform>)
endif()
add_test(NAME d5813_conform_write_failure
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_write_failure.py
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/write-failure
                 --library $<TARGET_FILE:DATA5813> --other $<TARGET_FILE:d5813_mutant_distance_order>
                 --capture ${PROJECT_SOURCE_DIR}/docs/capture-example.d5813cap
                 --diverging ${PROJECT_SOURCE_DIR}/tests/capture/fixtures/proof-wine.d5813cap
                 -- ${_conform_run})

# A differential run shorter than the default names the exports it never
# called in a note (a run of the default length fails on them).
d5813_conform_case(short_run_calls RC 0
                   ARGS $<TARGET_FILE:DATA5813> --against $<TARGET_FILE:d5813_mutant_none> --calls 40
                   STDOUT "\ncalls per export: [0-9]+ of [0-9]+ exports called, 0 to [0-9]+ times each\nnote: not called in 40 calls [(]a run of 200000 fails on them[)]: [a-z]")

# The runner's reading of the table's arguments and its merge of the calls
# per export.
add_executable(d5813_conform_unit_tests ${CMAKE_CURRENT_LIST_DIR}/coverage_test.cpp
                                        ${PROJECT_SOURCE_DIR}/apps/conform/call_coverage.cpp
                                        ${PROJECT_SOURCE_DIR}/apps/conform/arguments.cpp)
target_include_directories(d5813_conform_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/apps/conform)
target_link_libraries(d5813_conform_unit_tests PRIVATE d5813_catalogue GTest::gtest_main d5813_warnings)
if(WIN32)
  target_link_options(d5813_conform_unit_tests PRIVATE -static)
endif()
add_test(NAME d5813_conform_unit_tests COMMAND d5813_conform_unit_tests)

# The release package's d5813-conform, run as a host team runs it: from the
# unpacked package, with no argument, against the library that came with it.
if(D5813_PACKAGE_FILE_NAME AND EXISTS ${PROJECT_SOURCE_DIR}/tests/consumer/package.cmake)
  set(_packaged ${CMAKE_BINARY_DIR}/tests/consumer/package/unpacked/${D5813_PACKAGE_FILE_NAME})
  # (--strict fails on the extra export no case calls.)
  if(D5813_TEST_EXTRA_EXPORT)
    set(_packaged_args "")
  else()
    set(_packaged_args "--strict")
  endif()
  set(_defs "-DEXE=${_packaged}/bin/d5813-conform${CMAKE_EXECUTABLE_SUFFIX}" "-DARGS=${_packaged_args}"
            "-DEXPECT_RC=0" "-DSTDOUT_REGEX=result: conforms\n")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" _emulator)
    list(APPEND _defs "-DEMULATOR=${_emulator}")
  endif()
  add_test(NAME d5813_conform_packaged
           COMMAND ${CMAKE_COMMAND} ${_defs} -P ${PROJECT_SOURCE_DIR}/tests/programs/run_case.cmake)
  set_tests_properties(d5813_conform_packaged PROPERTIES FIXTURES_REQUIRED d5813_packaged)
endif()
