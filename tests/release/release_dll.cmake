# The built DLL is the release one (its imports are checked with its
# exports, tools/check/check_exports.py): no build timestamp, no debug information
# inside (it names DATA5813.dll.debug instead) and no static constructors,
# which nothing would run without the C run-time start-up. Its sections,
# characteristics and version resource are check_image.py's.
#   DLL OBJDUMP NM [POINTER_BYTES, 4 by default; 8 for x64]
cmake_minimum_required(VERSION 3.20)
if(NOT POINTER_BYTES)
  set(POINTER_BYTES 4)
endif()
execute_process(COMMAND "${OBJDUMP}" -p -h "${DLL}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p -h ${DLL} failed")
endif()
set(_problems)
if(NOT _dump MATCHES "\nTime/Date[ \t]+Thu Jan  1 00:00:00 1970\n")
  list(APPEND _problems "carries a build timestamp")
endif()
if(_dump MATCHES " [.]debug_[a-z]+ ")
  list(APPEND _problems "carries debug information")
endif()
if(NOT _dump MATCHES " [.]gnu_debuglink ")
  list(APPEND _problems "does not name its debug file")
endif()
if(NOT EXISTS "${DLL}.debug")
  list(APPEND _problems "has no debug file beside it")
endif()

# The constructor table between the linker's __CTOR_LIST__ and __DTOR_LIST__
# holds only its two end marks, one pointer each.
if(EXISTS "${DLL}.debug")
  execute_process(COMMAND "${NM}" "${DLL}.debug" OUTPUT_VARIABLE _symbols)
  string(REGEX MATCH "([0-9a-f]+) T ___CTOR_LIST__" _match "${_symbols}")
  set(_ctor "${CMAKE_MATCH_1}")
  string(REGEX MATCH "([0-9a-f]+) T ___DTOR_LIST__" _match "${_symbols}")
  set(_dtor "${CMAKE_MATCH_1}")
  if(_ctor AND _dtor)
    math(EXPR _table "0x${_dtor} - 0x${_ctor}")
    math(EXPR _marks "2 * ${POINTER_BYTES}")
    if(NOT _table EQUAL _marks)
      list(APPEND _problems "has static constructors, which no start-up code runs")
    endif()
  else()
    list(APPEND _problems "debug file names no constructor table")
  endif()
endif()

if(_problems)
  list(JOIN _problems "\n  " _text)
  message(FATAL_ERROR "${DLL}:\n  ${_text}")
endif()
message(STATUS "${DLL}: no timestamp, stripped, no constructors")
