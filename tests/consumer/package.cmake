# Makes the release package of the build tree BUILD_DIR with its CPack
# configuration into OUT, checks the archive's layout, and unpacks it into
# OUT/unpacked, where the consumer tests build against it alone.
#   BUILD_DIR OUT PACKAGE_NAME EXTENSION CONFIG WINDOWS SOURCE_DIR
#   MSVC_LIB (whether the build made DATA5813.lib), PDB (DATA5813.pdb)
#   DOCUMENTS (the program's documents, a|b, beside the README)
# Every relative link of the packaged README must resolve in the package, and
# every path it names must be in it.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${OUT}")
set(_config)
if(CONFIG)
  set(_config -C "${CONFIG}")
endif()
execute_process(COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}" ${_config}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
set(_archive "${OUT}/${PACKAGE_NAME}${EXTENSION}")
if(NOT _rc EQUAL 0 OR NOT EXISTS "${_archive}")
  message(FATAL_ERROR "cpack did not make ${_archive}: ${_rc}\n${_out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${_archive}" OUTPUT_VARIABLE _listing
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot list ${_archive}")
endif()
string(REGEX REPLACE "\n$" "" _listing "${_listing}")
string(REPLACE "\n" ";" _entries "${_listing}")
set(_files)
foreach(_entry IN LISTS _entries)
  if(NOT _entry MATCHES "^${PACKAGE_NAME}/(.*)$")
    message(FATAL_ERROR "${_entry} is not inside the package's one top directory")
  endif()
  set(_path "${CMAKE_MATCH_1}")
  if(NOT _path STREQUAL "" AND NOT _path MATCHES "/$")
    list(APPEND _files "${_path}")
  endif()
endforeach()

# What a host team gets, in the places the README names.
if(WINDOWS)
  set(_docs "")
  set(_required bin/DATA5813.dll bin/d5813.exe lib/libDATA5813.dll.a lib/DATA5813.def
      lib/DATA5813-msvc.def)
  if(CAPTURE)
    list(APPEND _required capture/DATA5813.dll)
  endif()
  if(MSVC_LIB)
    list(APPEND _required lib/DATA5813.lib)
  endif()
  set(_bindings bindings/)
  set(_allowed "^(bin/[^/]+[.](exe|dll)|capture/DATA5813[.]dll|lib/.*|include/data5813[.]h|bindings/.*|examples/.*|docs/.*|LICENSE|CHANGELOG[.]md|README[.]md)$")
else()
  set(_docs "share/doc/DATA5813/")
  set(_required bin/d5813 lib/libDATA5813.so lib/DATA5813/capture/libDATA5813.so.1)
  set(_bindings share/DATA5813/bindings/)
  set(_allowed "^(bin/[^/.]+|lib/.*|include/data5813[.]h|share/doc/DATA5813/.*|share/DATA5813/bindings/.*)$")
endif()
file(GLOB_RECURSE _examples LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/examples/*")
list(TRANSFORM _examples PREPEND "${_docs}")
string(REPLACE "|" ";" _documents "${DOCUMENTS}")
list(TRANSFORM _documents PREPEND "${_docs}")
list(APPEND _required ${_documents} include/data5813.h lib/cmake/DATA5813/DATA5813Config.cmake
     lib/cmake/DATA5813/DATA5813ConfigVersion.cmake lib/cmake/DATA5813/DATA5813Targets.cmake
     ${_docs}LICENSE ${_docs}CHANGELOG.md ${_docs}README.md ${_examples}
     ${_bindings}DATA5813.pas ${_bindings}DATA5813.cs ${_bindings}DATA5813.bas)
foreach(_file IN LISTS _required)
  if(NOT _file IN_LIST _files)
    message(FATAL_ERROR "the package lacks ${_file}")
  endif()
endforeach()
foreach(_file IN LISTS _files)
  if(NOT _file MATCHES "${_allowed}")
    message(FATAL_ERROR "the package holds ${_file}, which a host build does not need")
  endif()
endforeach()

file(MAKE_DIRECTORY "${OUT}/unpacked")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${_archive}" WORKING_DIRECTORY "${OUT}/unpacked"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${_archive}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/readme_links.cmake)
d5813_check_readme_links("${OUT}/unpacked/${PACKAGE_NAME}/${_docs}README.md")
list(LENGTH _files _count)
message(STATUS "${PACKAGE_NAME}${EXTENSION}: ${_count} files as expected")

# Windows: the symbols archive beside the package, unpacked beside it, holds
# the DLL's PDB and its gdb debug file (PDB: whether the build made one).
if(WINDOWS)
  set(_symbols "${OUT}/${PACKAGE_NAME}-symbols.zip")
  if(NOT EXISTS "${_symbols}")
    message(FATAL_ERROR "cpack did not make ${_symbols}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${_symbols}" OUTPUT_VARIABLE _listing)
  string(REGEX REPLACE "\n$" "" _listing "${_listing}")
  string(REPLACE "\n" ";" _entries "${_listing}")
  set(_expected ${PACKAGE_NAME}-symbols/bin/DATA5813.dll.debug)
  if(PDB)
    list(APPEND _expected ${PACKAGE_NAME}-symbols/bin/DATA5813.pdb)
  endif()
  list(SORT _entries)
  list(SORT _expected)
  if(NOT _entries STREQUAL _expected)
    message(FATAL_ERROR "${_symbols} holds ${_entries}, expected ${_expected}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${_symbols}"
                  WORKING_DIRECTORY "${OUT}/unpacked" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${_symbols}")
  endif()
  set(_symbol_files ${_entries})
  list(TRANSFORM _symbol_files REPLACE "^${PACKAGE_NAME}-symbols/" "")
endif()

# The packaged README names only what the package (and, on Windows, its
# symbols zip, which it describes) holds.
d5813_check_readme_paths("${OUT}/unpacked/${PACKAGE_NAME}/${_docs}README.md"
                         "${OUT}/unpacked/${PACKAGE_NAME}" ${_files} ${_symbol_files})
