# Builds the Windows library from two copies of the sources, in two
# directories of different names and depths, and requires the release
# artefacts to be byte-identical: no timestamp, no build path, nothing of
# the machine's state in them.
#   SOURCE_DIR OUT TOOLCHAIN_FILE GENERATOR MAKE_PROGRAM BUILD_TYPE
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${OUT}")
set(_trees "${OUT}/a" "${OUT}/second/tree-with-a-longer-name")
set(_artefacts bin/DATA5813.dll bin/DATA5813.dll.debug bin/DATA5813.pdb src/DATA5813.lib
    src/libDATA5813.dll.a)

foreach(_tree IN LISTS _trees)
  foreach(_item CMakeLists.txt LICENSE CHANGELOG.md README.md cmake src include examples)
    file(COPY "${SOURCE_DIR}/${_item}" DESTINATION "${_tree}/source")
  endforeach()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${_tree}/source" -B "${_tree}/build" -G "${GENERATOR}"
            "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}"
            "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DD5813_BUILD_TESTS=OFF -DD5813_BUILD_APPS=OFF
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "configuring ${_tree} failed\n${_out}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${_tree}/build" --target DATA5813 --parallel
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "building ${_tree} failed\n${_out}")
  endif()
endforeach()

list(GET _trees 0 _first)
list(GET _trees 1 _second)
set(_differ)
foreach(_file IN LISTS _artefacts)
  file(SHA256 "${_first}/build/${_file}" _a)
  file(SHA256 "${_second}/build/${_file}" _b)
  if(NOT _a STREQUAL _b)
    list(APPEND _differ ${_file})
  endif()
  message(STATUS "${_file} ${_a}")
endforeach()
if(_differ)
  message(FATAL_ERROR "differ between the two builds: ${_differ}")
endif()
