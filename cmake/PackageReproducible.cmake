# Run by CPack after it has made the Windows package and its symbols archive
# (PackageSymbols.cmake): both written again by reproducible_zip.py, so that
# two builds of one source give byte-identical archives whatever their
# folders, times and umask.
set(_zips)
foreach(_file IN LISTS CPACK_PACKAGE_FILES)
  if(_file MATCHES "[.]zip$")
    list(APPEND _zips ${_file})
  endif()
endforeach()
set(_symbols ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-symbols.zip)
if(EXISTS ${_symbols})
  list(APPEND _zips ${_symbols})
endif()
execute_process(COMMAND ${CPACK_D5813_PYTHON} ${CPACK_D5813_REPRODUCIBLE_ZIP} ${_zips}
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "reproducible_zip.py ${_zips}: ${_rc}")
endif()
