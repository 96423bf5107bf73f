# Installs the build tree BUILD_DIR into a fresh PREFIX and runs the
# installed PROGRAM (under EMULATOR when given): it must find the installed
# library and every export in it.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE _rc OUTPUT_QUIET)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX}: ${_rc}")
endif()
if(NOT EXISTS "${PREFIX}/${PROGRAM}")
  message(FATAL_ERROR "cmake --install did not install ${PROGRAM}")
endif()
string(REPLACE "|" ";" _emulator "${EMULATOR}")
execute_process(COMMAND ${_emulator} "${PREFIX}/${PROGRAM}" exports
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "installed ${PROGRAM} exports: status ${_rc}\n${_out}${_err}")
endif()
# The install drops the build tree's run path, so the library it found is
# the installed one beside it (Windows) or in ../lib (the install run path).
if(NOT _out MATCHES "^exports of [^\n]*DATA5813")
  message(FATAL_ERROR "installed ${PROGRAM} exports:\n${_out}")
endif()
