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

# --- the export table itself (src/exports.table) ------------------------------

# C type of a table type.
function(_d5813_c_type type out)
  set(_map i16=d5813_arg16 i32=int32_t f64=double ptr=void* "cptr=const void*" i16*=int16_t*
           i32*=int32_t* f64*=double* f64**=double** ptr*=void** void=void)
  foreach(_pair IN LISTS _map)
    string(FIND "${_pair}" "=" _eq)
    string(SUBSTRING "${_pair}" 0 ${_eq} _k)
    if(_k STREQUAL type)
      math(EXPR _eq "${_eq} + 1")
      string(SUBSTRING "${_pair}" ${_eq} -1 _v)
      set(${out} "${_v}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "export table: unknown type '${type}'")
endfunction()

# _d5813_table_row(<line>): one row of the table in the caller's variables
# _ord _key _export _cname _fn _family _result _args _field, with the '='
# shorthands filled in; _skip is set for a test-only row (family extra)
# unless the caller's _g_EXTRA is set.
macro(_d5813_table_row line)
  string(REPLACE "|" ";" _cols "${line}")
  list(LENGTH _cols _n)
  if(NOT _n EQUAL 9)
    message(FATAL_ERROR "export table: ${_n} columns, not 9, in: ${line}")
  endif()
  set(_v "")
  foreach(_c IN LISTS _cols)
    string(STRIP "${_c}" _c)
    list(APPEND _v "${_c}")
  endforeach()
  list(GET _v 0 _ord)
  list(GET _v 1 _key)
  list(GET _v 2 _export)
  list(GET _v 3 _cname)
  list(GET _v 4 _fn)
  list(GET _v 5 _family)
  list(GET _v 6 _result)
  list(GET _v 7 _args)
  list(GET _v 8 _field)
  set(_skip FALSE)
  if(_family STREQUAL "extra" AND NOT _g_EXTRA)
    set(_skip TRUE)
  endif()
  if(_export STREQUAL "=")
    set(_export ${_key})
  endif()
  if(_cname STREQUAL "=")
    set(_cname ${_key})
  endif()
  if(_fn STREQUAL "=")
    set(_fn ${_cname})
  endif()
endmacro()

# d5813_generate_exports(<table> <out dir> [EXTRA]): reads the table and
# writes into <out dir>
#   DATA5813.def              the module-definition file of the DLL link
#   d5813/export_table.h      the table as X-macros for C and C++ code
# Rows of the family "extra" (a test-only export) count only with EXTRA.
# Sets D5813_EXPORT_KEYS in the caller's scope.
function(d5813_generate_exports table out_dir)
  cmake_parse_arguments(_g "EXTRA" "" "" ${ARGN})
  file(STRINGS ${table} _lines REGEX "^[ \t]*[0-9]+[ \t]*\\|")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  set(_gen "Generated from src/exports.table by cmake/ExportTable.cmake: do not edit.")
  set(_def "; ${_gen}\n; Decorated export name = function @ordinal.\nLIBRARY DATA5813\nEXPORTS\n")
  string(CONCAT _h "/* ${_gen}\n *\n * D5813_EXPORTS(X) calls, for every export in ordinal order,\n"
         " *   X(ordinal, key, \"_export@N\", c_name, function, family, result, (parameters),\n"
         " *     (named parameters a0, a1, ...), (a0, a1, ...), \"arguments\", argument bytes)\n"
         " * with C types for result and parameters and the table's argument text.\n"
         " * D5813_FIELD_ACCESSORS(X) calls X(key, field, offset, bytes, linked) for every\n"
         " * accessor of a single trace-record field. */\n"
         "#ifndef D5813_EXPORT_TABLE_H\n#define D5813_EXPORT_TABLE_H\n\n")
  set(_rows "")
  set(_fields "")
  set(_keys "")
  set(_count 0)
  foreach(_line IN LISTS _lines)
    _d5813_table_row("${_line}")
    if(_skip)
      continue()
    endif()
    set(_bytes 0)
    set(_params "")
    set(_named "")
    set(_forward "")
    if(NOT _args STREQUAL "-")
      string(REGEX REPLACE "[ \t]+" ";" _arglist "${_args}")
      foreach(_a IN LISTS _arglist)
        string(REPLACE ":" ";" _parts "${_a}")
        list(LENGTH _parts _np)
        if(NOT _np EQUAL 3)
          message(FATAL_ERROR "export table: argument '${_a}' of ${_key} is not name:type:role")
        endif()
        list(GET _parts 1 _type)
        _d5813_c_type("${_type}" _ctype)
        list(LENGTH _params _i)
        list(APPEND _params "${_ctype}")
        list(APPEND _named "${_ctype} a${_i}")
        list(APPEND _forward "a${_i}")
        if(_type STREQUAL "f64")
          math(EXPR _bytes "${_bytes} + 8")
        else()
          math(EXPR _bytes "${_bytes} + 4")
        endif()
      endforeach()
    endif()
    list(JOIN _params ", " _params)
    list(JOIN _named ", " _named)
    list(JOIN _forward ", " _forward)
    if(_params STREQUAL "")
      set(_params "void")
      set(_named "void")
    endif()
    if(_result STREQUAL "i16")
      set(_cresult int16_t)
    else()
      _d5813_c_type("${_result}" _cresult)
    endif()
    string(APPEND _def "    _${_export}@${_bytes} = ${_fn}@${_bytes} @${_ord}\n")
    string(APPEND _rows "    X(${_ord}, ${_key}, \"_${_export}@${_bytes}\", ${_cname}, ${_fn}, ${_family}, "
                        "${_cresult}, (${_params}), (${_named}), (${_forward}), \"${_args}\", ${_bytes}) \\\n")
    if(NOT _field STREQUAL "-")
      if(NOT _field MATCHES "^([A-Za-z0-9_]+)@([0-9]+)( linked)?$")
        message(FATAL_ERROR "export table: field '${_field}' of ${_key} is not field@offset [linked]")
      endif()
      set(_linked 0)
      if(CMAKE_MATCH_3)
        set(_linked 1)
      endif()
      if(_result STREQUAL "i16")
        set(_width 2)
      else()
        set(_width 4)
      endif()
      string(APPEND _fields "    X(${_key}, ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${_width}, ${_linked}) \\\n")
    endif()
    list(APPEND _keys ${_key})
    math(EXPR _count "${_count} + 1")
  endforeach()
  string(APPEND _h "#define D5813_EXPORT_COUNT ${_count}\n\n#define D5813_EXPORTS(X) \\\n${_rows}\n\n"
                   "#define D5813_FIELD_ACCESSORS(X) \\\n${_fields}\n\n#endif\n")
  file(CONFIGURE OUTPUT ${out_dir}/DATA5813.def CONTENT "${_def}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/d5813/export_table.h CONTENT "${_h}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/d5813/export_rows.h CONTENT "// ${_gen}
// The export table as an array, for C++ programs that bind or list exports.
#pragma once

#include \"d5813/export_table.h\"

namespace d5813_table {

struct Row {
    const char* export_name;  // decorated, as the DLL exports it
    const char* c_name;       // as the header declares it, and the ELF symbol
    int argument_bytes;
    int ordinal;
    const char* key;        // unique name of the row
    const char* family;
    const char* result;     // C type of the result
    const char* arguments;  // name:type:role ..., or \"-\"
    bool addition() const { return ordinal >= 80; }
};

#define D5813_TABLE_ROW(ordinal, key, export_name, c_name, function, family, result, params, \\
                        named, forward, arguments, bytes)                                   \\
    {export_name, #c_name, bytes, ordinal, #key, #family, #result, arguments},
inline constexpr Row kRows[] = {D5813_EXPORTS(D5813_TABLE_ROW)};
#undef D5813_TABLE_ROW
inline constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

}  // namespace d5813_table
" @ONLY)
  set(D5813_EXPORT_KEYS "${_keys}" PARENT_SCOPE)
endfunction()
