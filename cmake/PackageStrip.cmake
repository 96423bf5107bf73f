# Run by CPack on the staged package tree: the programs in bin/ lose their
# debug information (the DLL was stripped when it was built). objcopy would
# stamp a PE header with the time unless SOURCE_DATE_EPOCH is set. The capture
# library in capture/ (lib/DATA5813/capture/ on Linux) loses its debug
# information too.
file(GLOB_RECURSE _programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER _programs INCLUDE REGEX "/(bin|capture)/[^/]+$")
foreach(_program IN LISTS _programs)
  # The capture library is built with its debug information, not stripped.
  if((_program MATCHES "/bin/" AND _program MATCHES "[.](dll|debug)$") OR IS_SYMLINK "${_program}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
                          ${CPACK_D5813_OBJCOPY} --strip-debug ${_program}
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "objcopy --strip-debug ${_program}: ${_rc}")
  endif()
endforeach()
