# Every file made from the export table (src/exports.table) is written by
# its one reader, tools/export_table.py, at configure time.
#
# d5813_generate_exports(<table> <out dir> [EXTRA]) writes into <out dir> the
# module-definition files of every target, the import libraries' inputs, the
# X-macro header d5813/export_table.h and the other files the reader lists,
# and sets in the caller's scope the lists of <out dir>/exports.cmake
# (D5813_EXPORT_KEYS, D5813_BEFORE_ADDITIONS_MISSING_WIN32/_ELF). Rows of the
# family "extra" (a test-only export) count only with EXTRA.
function(d5813_generate_exports table out_dir)
  cmake_parse_arguments(_g "EXTRA" "" "" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(_reader ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/export_table.py)
  set(_extra "")
  if(_g_EXTRA)
    set(_extra --extra)
  endif()
  execute_process(COMMAND ${Python3_EXECUTABLE} ${_reader} generate --table ${table} --out ${out_dir} ${_extra}
                  RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${_err}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table} ${_reader})
  include(${out_dir}/exports.cmake)
  foreach(_v D5813_EXPORT_KEYS D5813_BEFORE_ADDITIONS_MISSING_WIN32 D5813_BEFORE_ADDITIONS_MISSING_ELF)
    set(${_v} "${${_v}}" PARENT_SCOPE)
  endforeach()
endfunction()
