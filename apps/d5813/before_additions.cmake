# d5813_before_additions: DATA5813 as a library from before this library's
# additions: the same sources and flags as the real one, and an export table
# that stops at ordinal 79 (on ELF, where there are no ordinals, the C names
# that only the additions have are made local). Test-only; it is never
# installed. It has the real library's file name, in a directory of its own.

set(D5813_BEFORE_ADDITIONS_DIR ${CMAKE_CURRENT_BINARY_DIR}/before-additions)

get_target_property(_real_sources DATA5813 SOURCES)
get_target_property(_real_dir DATA5813 SOURCE_DIR)
set(_sources "")
foreach(_s IN LISTS _real_sources)
  # Compiled sources only: the export table is replaced below, and the
  # version resource is built by a rule of the real library's own.
  if(NOT _s MATCHES "[.](c|cpp)$")
    continue()
  endif()
  if(NOT IS_ABSOLUTE ${_s})
    set(_s ${_real_dir}/${_s})
  endif()
  # Per-file options (the freestanding block copies) live in the library's
  # directory; give this directory's view of the file the same.
  get_source_file_property(_options ${_s} DIRECTORY ${_real_dir} COMPILE_OPTIONS)
  if(_options)
    set_source_files_properties(${_s} PROPERTIES COMPILE_OPTIONS "${_options}")
  endif()
  list(APPEND _sources ${_s})
endforeach()

add_library(d5813_before_additions SHARED ${_sources})
foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_OPTIONS
                  LINK_LIBRARIES CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN VERSION
                  SOVERSION PREFIX IMPORT_PREFIX IMPORT_SUFFIX)
  get_target_property(_value DATA5813 ${_property})
  if(NOT _value MATCHES "-NOTFOUND$")  # an empty PREFIX is a value too
    set_property(TARGET d5813_before_additions PROPERTY ${_property} "${_value}")
  endif()
endforeach()
set_target_properties(d5813_before_additions PROPERTIES
  OUTPUT_NAME DATA5813
  LIBRARY_OUTPUT_DIRECTORY ${D5813_BEFORE_ADDITIONS_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${D5813_BEFORE_ADDITIONS_DIR}
  ARCHIVE_OUTPUT_DIRECTORY ${D5813_BEFORE_ADDITIONS_DIR})

include(${PROJECT_SOURCE_DIR}/cmake/ExportTable.cmake)
d5813_read_export_table(${D5813_DEF_FILE} _table)
set(_original_c_names "")
foreach(_row IN LISTS _table_ROWS)
  string(REPLACE "|" ";" _f "${_row}")
  list(GET _f 1 _c_name)
  list(GET _f 3 _ordinal)
  if(_ordinal LESS 80)
    list(APPEND _original_c_names ${_c_name})
  endif()
endforeach()

# D5813_BEFORE_ADDITIONS_MISSING: the names a lookup in this library misses,
# as the program looks them up (decorated on Windows, C names elsewhere).
set(D5813_BEFORE_ADDITIONS_MISSING "")
foreach(_row IN LISTS _table_ROWS)
  string(REPLACE "|" ";" _f "${_row}")
  list(GET _f 0 _export)
  list(GET _f 1 _c_name)
  list(GET _f 3 _ordinal)
  if(_ordinal LESS 80)
    continue()
  endif()
  if(WIN32)
    list(APPEND D5813_BEFORE_ADDITIONS_MISSING ${_export})
  elseif(NOT _c_name IN_LIST _original_c_names)
    list(APPEND D5813_BEFORE_ADDITIONS_MISSING ${_c_name})
  endif()
endforeach()

if(WIN32)
  # The lines of ordinals 80 and up leave the table.
  # The table the DLL links with (decorated on 32-bit, plain names on x64).
  file(READ ${D5813_DLL_DEF_FILE} _def)
  string(REGEX REPLACE "[ \t]*[A-Za-z_][^\n]*@(8[0-9]|9[0-9]|[1-9][0-9][0-9]+)([ \t]+NONAME)?[ \t]*\n" ""
         _def "${_def}")
  set(_def_file ${CMAKE_CURRENT_BINARY_DIR}/DATA5813-before-additions.def)
  file(CONFIGURE OUTPUT ${_def_file} CONTENT "${_def}")
  target_sources(d5813_before_additions PRIVATE ${_def_file})
else()
  list(JOIN D5813_BEFORE_ADDITIONS_MISSING "; " _local)
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/DATA5813-before-additions.map)
  file(CONFIGURE OUTPUT ${_map} CONTENT "{ global: *; local: ${_local}; };\n")
  target_link_options(d5813_before_additions PRIVATE -Wl,--version-script=${_map})
  set_property(TARGET d5813_before_additions APPEND PROPERTY LINK_DEPENDS ${_map})
endif()
