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

# D5813_BEFORE_ADDITIONS_MISSING: the names a lookup in this library misses,
# as the program looks them up (decorated on Windows, C names elsewhere).
# Its tables are made with the library's from the export table
# (tools/export_table.py, before-additions/ in the generated directory).
if(WIN32)
  set(D5813_BEFORE_ADDITIONS_MISSING ${D5813_BEFORE_ADDITIONS_MISSING_WIN32})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_sources(d5813_before_additions PRIVATE ${D5813_GENERATED_DIR}/before-additions/x64/DATA5813.def)
  else()
    target_sources(d5813_before_additions PRIVATE ${D5813_GENERATED_DIR}/before-additions/DATA5813.def)
  endif()
else()
  set(D5813_BEFORE_ADDITIONS_MISSING ${D5813_BEFORE_ADDITIONS_MISSING_ELF})
  set(_map ${D5813_GENERATED_DIR}/before-additions/DATA5813.map)
  target_link_options(d5813_before_additions PRIVATE -Wl,--version-script=${_map})
  set_property(TARGET d5813_before_additions APPEND PROPERTY LINK_DEPENDS ${_map})
endif()
