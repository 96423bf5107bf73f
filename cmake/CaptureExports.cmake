# The capture library's export lists, made from the same export table as the
# library's own (src/exports.table), so that it exports every name at its
# ordinal with the same argument bytes.
#
# d5813_generate_capture_exports(<table> <out dir> [EXTRA]) writes
#   DATA5813-capture.def            _export@N = d5813cap_<key>@N @ordinal
#   x64/DATA5813-capture.def        export = d5813cap_<key> @ordinal, the
#                                   names and NONAME rows of the x64 DLL's
#                                   own table (ExportTableX64.cmake)
#   d5813/capture_elf_names.h       D5813_CAPTURE_ELF_NAMES(X): X(key, c_name)
#                                   once per C name, the ELF symbols of the
#                                   Linux library
# Where two rows share a C name (d_mixeventtable) the ELF symbol is the row
# whose export name is that C name. Rows of the family "extra" count only
# with EXTRA, as in d5813_generate_exports.
include(${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake)

function(d5813_generate_capture_exports table out_dir)
  cmake_parse_arguments(_g "EXTRA" "" "" ${ARGN})
  file(STRINGS ${table} _lines REGEX "^[ \t]*[0-9]+[ \t]*\\|")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  set(_gen "Generated from src/exports.table by cmake/CaptureExports.cmake: do not edit.")
  set(_def "; ${_gen}\n; The capture library: every export bound to its recording forwarder.\nLIBRARY DATA5813\nEXPORTS\n")
  set(_def64 "; ${_gen}\n; The x64 capture library: export = forwarder @ordinal; NONAME: by ordinal only.\nLIBRARY DATA5813\nEXPORTS\n")
  set(_rows64 "")
  set(_names "")
  set(_owner "")
  foreach(_line IN LISTS _lines)
    _d5813_table_row("${_line}")
    if(_skip)
      continue()
    endif()
    list(APPEND _rows64 "${_ord}|${_export}|${_cname}|${_key}")
    set(_bytes 0)
    if(NOT _args STREQUAL "-")
      string(REGEX REPLACE "[ \t]+" ";" _arglist "${_args}")
      foreach(_a IN LISTS _arglist)
        if(_a MATCHES "^[^:]+:f64:")
          math(EXPR _bytes "${_bytes} + 8")
        else()
          math(EXPR _bytes "${_bytes} + 4")
        endif()
      endforeach()
    endif()
    string(APPEND _def "    _${_export}@${_bytes} = d5813cap_${_key}@${_bytes} @${_ord}\n")
    list(FIND _names ${_cname} _at)
    if(_at EQUAL -1)
      list(APPEND _names ${_cname})
      list(APPEND _owner ${_key})
    elseif(_export STREQUAL _cname)
      list(REMOVE_AT _owner ${_at})
      list(INSERT _owner ${_at} ${_key})
    endif()
  endforeach()
  set(_h "/* ${_gen} */\n#ifndef D5813_CAPTURE_ELF_NAMES_H\n#define D5813_CAPTURE_ELF_NAMES_H\n\n#define D5813_CAPTURE_ELF_NAMES(X) \\\n")
  foreach(_name _key IN ZIP_LISTS _names _owner)
    string(APPEND _h "    X(${_key}, ${_name}) \\\n")
  endforeach()
  string(APPEND _h "\n\n#endif\n")
  # x64: a name that two rows share stays with the row whose C name it is.
  foreach(_row IN LISTS _rows64)
    string(REPLACE "|" ";" _f "${_row}")
    list(GET _f 0 _ord)
    list(GET _f 1 _export)
    list(GET _f 2 _cname)
    list(GET _f 3 _key)
    set(_users 0)
    set(_named_key ${_key})
    foreach(_other IN LISTS _rows64)
      if(_other MATCHES "^[0-9]+\\|${_export}\\|")
        math(EXPR _users "${_users} + 1")
      endif()
      # The row exported under this row's C name: on x64 the library's
      # ordinal is that name's function itself, so a host that compares
      # the two addresses finds them the same here too.
      if(_other MATCHES "^[0-9]+\\|${_cname}\\|[^|]+\\|([^|]+)$")
        set(_named_key ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(_users GREATER 1 AND NOT _cname STREQUAL _export)
      string(APPEND _def64 "    ${_export}_${_ord} = d5813cap_${_named_key} @${_ord} NONAME\n")
    else()
      string(APPEND _def64 "    ${_export} = d5813cap_${_key} @${_ord}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${out_dir}/x64/DATA5813-capture.def CONTENT "${_def64}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/DATA5813-capture.def CONTENT "${_def}" @ONLY)
  file(CONFIGURE OUTPUT ${out_dir}/d5813/capture_elf_names.h CONTENT "${_h}" @ONLY)
endfunction()
