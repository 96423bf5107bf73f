# The export table for the x64 DLL. x64 has one calling convention and no
# name decoration, so every export is the plain name of its 32-bit export, at
# the same ordinal and bound to the same function.
#
# One name the 32-bit DLL tells apart by its argument bytes alone,
# d_mixeventnum (_d_mixeventnum@0 and _d_mixeventnum@4), can be one export
# only: the function the header declares under that name keeps it, and the
# other row is exported by its ordinal alone (NONAME), where a host binding
# by ordinal finds the same function as on 32-bit. Its C name has an export
# of its own (d_mixeventtable), as on every target.
#
# d5813_generate_x64_exports(<table> <out dir> [EXTRA]) writes
#   <out dir>/x64/DATA5813.def         the DLL's link: name = function @ordinal
#   <out dir>/x64/DATA5813-import.def  the import libraries' input: each
#                                      named export once, imported by name
# Rows of the family "extra" count only with EXTRA, as for the 32-bit table.
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)

function(d5813_generate_x64_exports table out_dir)
  cmake_parse_arguments(_g "EXTRA" "" "" ${ARGN})
  file(STRINGS ${table} _lines REGEX "^[ \t]*[0-9]+[ \t]*\\|")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})

  # First pass: each row's export name, C name and function; which names a
  # row declares as its C name.
  set(_rows "")
  set(_declared "")
  foreach(_line IN LISTS _lines)
    _d5813_table_row("${_line}")
    if(_skip)
      continue()
    endif()
    list(APPEND _rows "${_ord}|${_export}|${_cname}|${_fn}")
    list(APPEND _declared ${_cname})
  endforeach()

  # Second pass: a name taken by several rows stays with the row whose C name
  # it is; the others go by ordinal alone.
  set(_gen "Generated from src/exports.table by cmake/ExportTableX64.cmake: do not edit.")
  set(_def "; ${_gen}\n; x64: export name = function @ordinal; NONAME: by ordinal only.\n")
  string(APPEND _def "LIBRARY DATA5813\nEXPORTS\n")
  set(_import "; ${_gen}\nLIBRARY DATA5813.dll\nEXPORTS\n")
  foreach(_row IN LISTS _rows)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _ord)
    list(GET _f 1 _export)
    list(GET _f 2 _cname)
    list(GET _f 3 _fn)
    set(_users 0)
    foreach(_other IN LISTS _rows)
      if(_other MATCHES "^[0-9]+\\|${_export}\\|")
        math(EXPR _users "${_users} + 1")
      endif()
    endforeach()
    if(_users GREATER 1 AND NOT _cname STREQUAL _export)
      if(NOT _cname IN_LIST _declared)
        message(FATAL_ERROR "export table: ordinal ${_ord} would have neither its name "
                            "${_export} nor an export of its C name ${_cname} on x64")
      endif()
      # ld wants a name of its own for every line; NONAME keeps it out of
      # the DLL's name table.
      string(APPEND _def "    ${_export}_${_ord} = ${_fn} @${_ord} NONAME\n")
    else()
      string(APPEND _def "    ${_export} = ${_fn} @${_ord}\n")
      string(APPEND _import "    ${_export} @${_ord}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${out_dir}/x64/DATA5813.def CONTENT "${_def}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/x64/DATA5813-import.def CONTENT "${_import}" @ONLY)
endfunction()
