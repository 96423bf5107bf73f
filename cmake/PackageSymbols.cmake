# Run by CPack after it has made the Windows package: the DLL's debug
# information (the `Debug` install component: DATA5813.pdb and
# DATA5813.dll.debug) as DATA5813-<version>-win32-symbols.zip beside it,
# under one top directory of that name. Kept apart from the package a host
# ships; a crash dump of a host is read with it.
set(_name ${CPACK_PACKAGE_FILE_NAME}-symbols)
set(_stage ${CPACK_TOPLEVEL_DIRECTORY}/symbols)
set(_config)
if(CPACK_BUILD_CONFIG)
  set(_config --config ${CPACK_BUILD_CONFIG})
endif()
file(REMOVE_RECURSE ${_stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${CPACK_D5813_BUILD_DIR} ${_config}
                        --component Debug --prefix ${_stage}/${_name}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "installing the Debug component failed: ${_rc}\n${_out}")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${_stage} ${_stage}/*)
list(SORT _files)
if(NOT _files)
  message(FATAL_ERROR "the Debug component installs nothing")
endif()
set(_archive ${CPACK_PACKAGE_DIRECTORY}/${_name}.zip)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${_archive} --format=zip -- ${_files}
                WORKING_DIRECTORY ${_stage} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${_archive}")
endif()
message(STATUS "symbols: ${_archive}")
