# Builds the Windows library and its release zips from two copies of the
# sources, in two directories of different names and depths, one after the
# other, the second with another generator (NINJA, when given: Ninja links
# from the top of the build tree, Makefiles from each directory) and another
# umask, and requires the release artefacts and both zips to be
# byte-identical: no timestamp, no build path, nothing of the machine's
# state or of the generator in them.
#   SOURCE_DIR OUT TOOLCHAIN_FILE GENERATOR MAKE_PROGRAM BUILD_TYPE [NINJA]
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${OUT}")
set(_trees "${OUT}/a" "${OUT}/second/tree-with-a-longer-name")
set(_artefacts bin/DATA5813.dll bin/DATA5813.dll.debug bin/DATA5813.pdb src/DATA5813.lib
    src/libDATA5813.dll.a)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${what} failed\n${_out}")
  endif()
endfunction()

set(_generator "${GENERATOR}")
set(_make_program "${MAKE_PROGRAM}")
set(_umask "")
foreach(_tree IN LISTS _trees)
  foreach(_item CMakeLists.txt LICENSE CHANGELOG.md README.md cmake src include examples docs
                bindings capture text tools)
    file(COPY "${SOURCE_DIR}/${_item}" DESTINATION "${_tree}/source")
  endforeach()
  run("configuring ${_tree} (${_generator})" ${_umask}
      "${CMAKE_COMMAND}" -S "${_tree}/source" -B "${_tree}/build" -G "${_generator}"
      "-DCMAKE_MAKE_PROGRAM=${_make_program}" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}"
      "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DD5813_BUILD_TESTS=OFF -DD5813_BUILD_APPS=OFF
      -DD5813_BUILD_DOCS=OFF)
  run("building and packaging ${_tree}" ${_umask}
      "${CMAKE_COMMAND}" --build "${_tree}/build" --target package --parallel 4)
  # The second tree: a later time, another generator, group-writable files.
  if(NINJA)
    set(_generator Ninja)
    set(_make_program "${NINJA}")
  endif()
  set(_umask sh -c "umask 0002 && exec \"$0\" \"$@\"")
endforeach()
list(GET _trees 0 _first)
list(GET _trees 1 _second)
set(_differ)
file(GLOB _zips RELATIVE "${_first}/build" "${_first}/build/*.zip")
file(GLOB _second_zips RELATIVE "${_second}/build" "${_second}/build/*.zip")
list(LENGTH _zips _count)
if(NOT _count EQUAL 2 OR NOT _zips STREQUAL _second_zips)
  message(FATAL_ERROR "expected the package and its symbols zip in each tree: "
                      "${_zips} and ${_second_zips}")
endif()
foreach(_file IN LISTS _artefacts _zips)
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
