# Writes the dlltool input of the import library: each C name a host compiles
# against ("name@N") imports its decorated export name ("== _export@N").
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)

function(d5813_write_import_def def_file out_file)
  d5813_read_export_table(${def_file} _table)
  set(_out "LIBRARY DATA5813.dll\nEXPORTS\n")
  foreach(_row IN LISTS _table_ROWS)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _export)
    list(GET _f 1 _c_name)
    list(GET _f 2 _bytes)
    string(APPEND _out "    ${_c_name}@${_bytes} == ${_export}\n")
  endforeach()
  file(WRITE ${out_file} "${_out}")
endfunction()
