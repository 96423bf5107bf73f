# Builds SOURCE the pkg-config way against the tree in PREFIX and runs it:
#   cc main.c $(pkg-config --cflags --libs data5813) -o OUT
#   LD_LIBRARY_PATH=PREFIX/LIBDIR ./OUT
#   PKG_CONFIG PREFIX LIBDIR SOURCE OUT C_COMPILER C_FLAGS EXE_LINKER_FLAGS
#   EXPECTED_VERSION
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found (Debian package pkg-config)")
endif()
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")

execute_process(COMMAND "${PKG_CONFIG}" --modversion data5813 RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0 OR NOT _version STREQUAL EXPECTED_VERSION)
  message(FATAL_ERROR "pkg-config --modversion data5813: '${_version}' (${_rc}), "
                      "expected ${EXPECTED_VERSION}")
endif()
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs data5813 RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs data5813: ${_rc}")
endif()
message(STATUS "pkg-config --cflags --libs data5813: ${_pc_flags}")

separate_arguments(_pc_flags UNIX_COMMAND "${_pc_flags}")
separate_arguments(_c_flags UNIX_COMMAND "${C_FLAGS}")
separate_arguments(_ld_flags UNIX_COMMAND "${EXE_LINKER_FLAGS}")
string(REPLACE "." ";" _v "${_version}")
list(GET _v 0 _major)
list(GET _v 1 _minor)
list(GET _v 2 _patch)
execute_process(
  COMMAND "${C_COMPILER}" ${_c_flags} -std=c99 -pedantic-errors -Wall -Wextra -Werror
          -DD5813_PACKAGE_VERSION_MAJOR=${_major} -DD5813_PACKAGE_VERSION_MINOR=${_minor}
          -DD5813_PACKAGE_VERSION_PATCH=${_patch}
          "${SOURCE}" ${_pc_flags} ${_ld_flags} -o "${OUT}"
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "compiling ${SOURCE} with the pkg-config flags failed: ${_rc}")
endif()

set(ENV{LD_LIBRARY_PATH} "${PREFIX}/${LIBDIR}")
execute_process(COMMAND "${OUT}" RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OUT}: ${_rc}")
endif()
