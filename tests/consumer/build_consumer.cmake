# Configures and builds the host project SOURCE in a fresh BINARY against
# the package in PREFIX, with the compilers (or the toolchain file) of the
# library's own build.
#   SOURCE BINARY PREFIX GENERATOR MAKE_PROGRAM EXPECTED_VERSION BUILD_TYPE
#   TOOLCHAIN_FILE or C_COMPILER (and CXX_COMPILER); C_FLAGS EXE_LINKER_FLAGS
#   DATA5813_SOURCE: the source tree, for a host that takes it in with
#   add_subdirectory
file(REMOVE_RECURSE "${BINARY}")
set(_args -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    # The program straight in BINARY, with multi-config generators too.
    "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${BINARY}/$<0:>"
    "-DD5813_EXPECTED_VERSION=${EXPECTED_VERSION}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
# CACHE_ARGS: further -D settings, separated by "|" (the toolchain's own).
if(CACHE_ARGS)
  string(REPLACE "|" ";" _cache_args "${CACHE_ARGS}")
  list(APPEND _args ${_cache_args})
endif()
if(DATA5813_SOURCE)
  list(APPEND _args "-DD5813_SOURCE_DIR=${DATA5813_SOURCE}")
endif()
if(TOOLCHAIN_FILE)
  list(APPEND _args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
else()
  list(APPEND _args "-DCMAKE_C_COMPILER=${C_COMPILER}")
  if(CXX_COMPILER)
    list(APPEND _args "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
  endif()
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" ${_args} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer against ${PREFIX} failed: ${_rc}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --config "${BUILD_TYPE}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed: ${_rc}")
endif()
