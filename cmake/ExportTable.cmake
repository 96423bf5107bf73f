# Reads the module-definition file, the one export table of the library.
#
# d5813_read_export_table(<def file> <prefix>) sets <prefix>_ROWS to a list of
# "export|c_name|bytes|ordinal" rows. The C name is the symbol a host compiles
# against: the internal symbol of the line, except for a second export of a
# function (a line whose internal symbol is another line's export), which
# keeps its own name unless a line of its own function has it already
# (_d_mixeventnum@0 beside _d_mixeventnum@4).
function(d5813_read_export_table def_file prefix)
  set(_re "^[ \t]*_([A-Za-z0-9_]+)@([0-9]+)[ \t]*=[ \t]*([A-Za-z0-9_]+)@[0-9]+[ \t]+@([0-9]+)")
  file(STRINGS ${def_file} _lines REGEX "${_re}")
  set(_exports "")
  set(_plain "")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "${_re}.*" "\\1" _name "${_line}")
    string(REGEX REPLACE "${_re}.*" "\\3" _internal "${_line}")
    list(APPEND _exports ${_name})
    if(_internal STREQUAL _name)
      list(APPEND _plain ${_name})
    endif()
  endforeach()
  set(_rows "")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "${_re}.*" "\\1|\\2|\\3|\\4" _fields "${_line}")
    string(REPLACE "|" ";" _fields "${_fields}")
    list(GET _fields 0 _name)
    list(GET _fields 1 _bytes)
    list(GET _fields 2 _internal)
    list(GET _fields 3 _ordinal)
    if(NOT _internal STREQUAL _name AND _internal IN_LIST _exports AND NOT _name IN_LIST _plain)
      set(_c_name ${_name})
    else()
      set(_c_name ${_internal})
    endif()
    list(APPEND _rows "_${_name}@${_bytes}|${_c_name}|${_bytes}|${_ordinal}")
  endforeach()
  set(${prefix}_ROWS "${_rows}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
endfunction()

# d5813_write_export_rows(<def file> <out file>): the table as C initializer
# rows {export, C name, argument bytes, ordinal}, for programs that check or
# list the exports without reading files at run time.
function(d5813_write_export_rows def_file out_file)
  d5813_read_export_table(${def_file} _table)
  set(_rows "// Generated from the module-definition file: export, C name, bytes, ordinal.\n")
  foreach(_row IN LISTS _table_ROWS)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _export)
    list(GET _f 1 _c_name)
    list(GET _f 2 _bytes)
    list(GET _f 3 _ordinal)
    string(APPEND _rows "{\"${_export}\", \"${_c_name}\", ${_bytes}, ${_ordinal}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${_rows}")
endfunction()
