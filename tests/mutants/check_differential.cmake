# Runs d5813-conform LIBRARY --against OTHER. It must find a divergence and
# write its reproducer (status 1), or with AGREE find none (status 0, and at
# least MIN_RATE calls per second when given). With REPRODUCER the
# reproducer is compiled with COMPILER and run: status 1 and the divergence
# against OTHER (REPRODUCER_STATUS, when given, for a library that ends the
# process), status 0 against SAME. With EXPECT the output must match that
# pattern.
#
# With SEEDS (a |-separated list) and CALLS it runs LIBRARY against OTHER,
# an identical copy, once per seed: every seed must agree.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" _emulator "${EMULATOR}")
if(DEFINED SEEDS)
  string(REPLACE "|" ";" _seeds "${SEEDS}")
  foreach(_seed IN LISTS _seeds)
    execute_process(COMMAND ${_emulator} ${RUNNER} ${LIBRARY} --against ${OTHER} --seed ${_seed}
                            --calls ${CALLS} --reproducer ${OUT}-${_seed}.c
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT _out MATCHES "agree on every call")
      message(FATAL_ERROR "seed ${_seed}: an identical library should agree (status ${_rc})\n${_out}${_err}")
    endif()
  endforeach()
  message(STATUS "identical libraries agree on seeds ${_seeds}")
  return()
endif()
set(_cmd ${_emulator} ${RUNNER} ${LIBRARY} --against ${OTHER} --seed 1 --reproducer ${OUT}.c)
if(AGREE)
  list(APPEND _cmd --calls 200000)
endif()
if(DEFINED TIMEOUT)
  list(APPEND _cmd --timeout ${TIMEOUT})
endif()
file(REMOVE ${OUT}.c)
execute_process(COMMAND ${_cmd} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("${_out}${_err}")
if(AGREE)
  if(NOT _rc EQUAL 0 OR NOT _out MATCHES "agree on every call")
    message(FATAL_ERROR "the libraries should agree (status ${_rc})")
  endif()
  if(DEFINED MIN_RATE)
    string(REGEX MATCH "[(]([0-9]+) calls/s[)]" _m "${_out}")
    if(NOT CMAKE_MATCH_1 OR CMAKE_MATCH_1 LESS MIN_RATE)
      message(FATAL_ERROR "fewer than ${MIN_RATE} calls per second")
    endif()
  endif()
  return()
endif()
if(NOT _rc EQUAL 1 OR NOT _out MATCHES "divergence")
  message(FATAL_ERROR "no divergence found (status ${_rc})")
endif()
if(NOT EXISTS ${OUT}.c)
  message(FATAL_ERROR "no reproducer written")
endif()
if(DEFINED EXPECT AND NOT _out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not say: ${EXPECT}")
endif()
if(NOT REPRODUCER)
  return()
endif()

set(_exe ${OUT}${EXE_SUFFIX})
set(_libs "")
if(LIBS)
  set(_libs -l${LIBS})
endif()
# The build's own C flags: the word size of the library under test.
separate_arguments(_flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${_flags} -std=c99 -Wall -Wextra -Werror -o ${_exe} ${OUT}.c ${_libs}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the reproducer does not compile:\n${_out}${_err}")
endif()
execute_process(COMMAND ${_emulator} ${_exe} ${LIBRARY} ${OTHER} RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("reproducer against the mutant:\n${_out}${_err}")
if(DEFINED REPRODUCER_STATUS)
  # A library that ends the process: the reproducer ends with its status.
  if(NOT _rc EQUAL REPRODUCER_STATUS)
    message(FATAL_ERROR "the reproducer does not end with status ${REPRODUCER_STATUS} (${_rc})")
  endif()
elseif(NOT _rc EQUAL 1 OR NOT _out MATCHES "differs")
  message(FATAL_ERROR "the reproducer does not show the divergence (status ${_rc})")
endif()
execute_process(COMMAND ${_emulator} ${_exe} ${LIBRARY} ${SAME} RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message("reproducer against the copy:\n${_out}${_err}")
if(NOT _rc EQUAL 0 OR NOT _out MATCHES "agree")
  message(FATAL_ERROR "the reproducer reports a divergence between identical libraries")
endif()
