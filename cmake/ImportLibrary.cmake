# Writes the dlltool input of the import library: each export's C symbol
# ("name@N", which the compiler decorates to _name@N) imports the decorated
# export name itself ("== _name@N"). Every C name of the header has an export
# of its own name, so the import library needs no other mapping.
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)

function(d5813_write_import_def def_file out_file)
  d5813_read_export_table(${def_file} _table)
  set(_out "LIBRARY DATA5813.dll\nEXPORTS\n")
  foreach(_row IN LISTS _table_ROWS)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _export)
    string(REGEX REPLACE "^_" "" _symbol "${_export}")
    string(APPEND _out "    ${_symbol} == ${_export}\n")
  endforeach()
  file(WRITE ${out_file} "${_out}")
endfunction()

# Writes the export table as Microsoft's `lib /def:` (and lld-link /def:)
# reads it. There a name with an at-sign is taken as fully decorated, so the
# MinGW file's "= name@N" would name the symbol name@N without its
# underscore; each export is listed by its decorated name alone, which
# imports as __imp__name@N by exactly that name (IMPORT_NAME).
function(d5813_write_msvc_def def_file out_file)
  d5813_read_export_table(${def_file} _table)
  set(_out "; DATA5813 export table for Microsoft's lib /def: and link /def:.\n")
  string(APPEND _out "LIBRARY DATA5813\nEXPORTS\n")
  foreach(_row IN LISTS _table_ROWS)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _export)
    list(GET _f 3 _ordinal)
    string(APPEND _out "    ${_export} @${_ordinal}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${_out}")
endfunction()
