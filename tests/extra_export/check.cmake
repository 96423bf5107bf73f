# A new export added where a contributor adds it (the table, the header, the
# source) and nowhere else: the library builds and exports it, and the suite
# names it as having no cases. Run as
#   cmake -DSOURCE=<tree> -DBUILD=<dir> -DPYTHON=<python> -P check.cmake
set(_probe d5813_extra_probe)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                        -DD5813_TEST_EXTRA_EXPORT=ON -DD5813_WARNINGS_AS_ERRORS=ON
                RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "configure with the extra export failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j 4 --target DATA5813
                        d5813_catalogue_tests d5813_binding_tests d5813_declarations_check
                        d5813-conform
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "build with the extra export failed:\n${_out}")
endif()

# The export is in the module-definition file, at the next free ordinal:
# the last line, after every row of the table.
file(STRINGS ${BUILD}/generated/DATA5813.def _lines REGEX "^    _.* @[0-9]+$")
list(LENGTH _lines _count)
file(STRINGS ${BUILD}/generated/DATA5813.def _def REGEX "^    _${_probe}@4 = ${_probe}@4 @${_count}$")
if(NOT _def)
  message(FATAL_ERROR "the generated DATA5813.def has no line for ${_probe} at ordinal ${_count}, "
                      "the next free one")
endif()
file(GLOB _so ${BUILD}/src/libDATA5813.so)
execute_process(COMMAND ${PYTHON} ${SOURCE}/tools/check/check_exports.py so --extra --so ${_so}
                        RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the library's exports differ from the table:\n${_out}")
endif()
execute_process(COMMAND ${BUILD}/bin/d5813_binding_tests RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "the binding test fails with the extra export:\n${_out}")
endif()

# The catalogue names the export that no case calls, and only that one.
execute_process(COMMAND ${BUILD}/bin/d5813_catalogue_tests RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
string(REGEX MATCHALL "no catalogue case calls [A-Za-z0-9_]+" _named "${_out}")
if(_rc EQUAL 0 OR NOT _named STREQUAL "no catalogue case calls ${_probe}")
  message(FATAL_ERROR "the catalogue tests did not name ${_probe} alone as uncovered "
                      "(exit ${_rc}, named: ${_named})")
endif()

# d5813-conform --strict fails on it too, naming it.
execute_process(COMMAND ${BUILD}/bin/d5813-conform ${_so} --strict RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(_rc EQUAL 0 OR NOT _out MATCHES "${_probe}")
  message(FATAL_ERROR "d5813-conform --strict did not fail naming ${_probe} (exit ${_rc}):\n${_out}")
endif()
message(STATUS "the extra export builds, resolves and is named by the catalogue and --strict")
