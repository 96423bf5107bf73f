# Makes the release package of the build tree BUILD_DIR with its CPack
# configuration into OUT, checks the archive's layout, and unpacks it into
# OUT/unpacked, where the consumer tests build against it alone.
#   BUILD_DIR OUT PACKAGE_NAME EXTENSION CONFIG WINDOWS SOURCE_DIR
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
  set(_required bin/DATA5813.dll bin/d5813.exe lib/DATA5813.lib lib/libDATA5813.dll.a
      lib/DATA5813.def)
  set(_allowed "^(bin/[^/]+[.](exe|dll)|lib/.*|include/data5813[.]h|examples/.*|LICENSE|CHANGELOG[.]md|README[.]md)$")
else()
  set(_docs "share/doc/DATA5813/")
  set(_required bin/d5813 lib/libDATA5813.so)
  set(_allowed "^(bin/[^/.]+|lib/.*|include/data5813[.]h|share/doc/DATA5813/.*)$")
endif()
file(GLOB_RECURSE _examples LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/examples/*")
list(TRANSFORM _examples PREPEND "${_docs}")
list(APPEND _required include/data5813.h lib/cmake/DATA5813/DATA5813Config.cmake
     lib/cmake/DATA5813/DATA5813ConfigVersion.cmake lib/cmake/DATA5813/DATA5813Targets.cmake
     ${_docs}LICENSE ${_docs}CHANGELOG.md ${_docs}README.md ${_examples})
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
list(LENGTH _files _count)
message(STATUS "${PACKAGE_NAME}${EXTENSION}: ${_count} files as expected")
