# Checks that PREFIX holds exactly the files a host build gets: the header,
# the library, the CMake package and the pkg-config file, the programs, the
# documents and examples, the other languages' declarations, and nothing of the tests or of
# GoogleTest. The documents and the examples go to DOCSDIR, the declarations to BINDINGSDIR.
#   PREFIX BINDIR LIBDIR INCLUDEDIR DOCSDIR BINDINGSDIR VERSION SOVERSION WINDOWS DEF_FILE
#   SOURCE_DIR MSVC_LIB (whether the build made DATA5813.lib)
#   DOCUMENTS (the program's documents, a|b, relative to DOCSDIR)
# Every relative link of the installed README must resolve in the tree.
set(_pkg ${LIBDIR}/cmake/DATA5813)
if(DOCSDIR STREQUAL ".")
  set(_docs "")
else()
  set(_docs "${DOCSDIR}/")
endif()
file(GLOB_RECURSE _examples LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/examples/*")
list(TRANSFORM _examples PREPEND "${_docs}")
string(REPLACE "|" ";" _documents "${DOCUMENTS}")
list(TRANSFORM _documents PREPEND "${_docs}")
set(_expected
  ${_docs}LICENSE ${_docs}CHANGELOG.md ${_docs}README.md ${_examples} ${_documents}
  ${BINDINGSDIR}/DATA5813.pas ${BINDINGSDIR}/DATA5813.cs ${BINDINGSDIR}/DATA5813.bas
  ${INCLUDEDIR}/data5813.h
  ${_pkg}/DATA5813Config.cmake
  ${_pkg}/DATA5813ConfigVersion.cmake
  ${_pkg}/DATA5813Targets.cmake
  ${_pkg}/DATA5813Targets-<config>.cmake
  ${LIBDIR}/pkgconfig/data5813.pc)
# The capture library, a tool beside the library: capture/ at the top of a Windows tree,
# lib/DATA5813/capture/ in a Unix prefix (never a capture/ of the prefix's own).
if(WINDOWS)
  list(APPEND _expected ${BINDIR}/DATA5813.dll ${LIBDIR}/libDATA5813.dll.a ${LIBDIR}/DATA5813.def)
  if(CAPTURE)
    list(APPEND _expected capture/DATA5813.dll)
  endif()
  # Microsoft's reading of the decorated table (32-bit; x64 has no decoration).
  if(MSVC_DEF)
    list(APPEND _expected ${LIBDIR}/DATA5813-msvc.def)
  endif()
  if(MSVC_LIB)
    list(APPEND _expected ${LIBDIR}/DATA5813.lib)
  endif()
else()
  list(APPEND _expected ${LIBDIR}/libDATA5813.so ${LIBDIR}/libDATA5813.so.${SOVERSION}
       ${LIBDIR}/libDATA5813.so.${VERSION} ${LIBDIR}/DATA5813/capture/libDATA5813.so.${SOVERSION}
       ${LIBDIR}/DATA5813/capture/libDATA5813.so.${VERSION})
endif()
list(SORT _expected)

# A Unix prefix (/usr/local, /opt/...) gets only the directories such a prefix has.
if(NOT WINDOWS)
  file(GLOB _top LIST_DIRECTORIES true RELATIVE "${PREFIX}" "${PREFIX}/*")
  string(REGEX MATCH "^[^/]+" _libtop "${LIBDIR}")
  foreach(_dir IN LISTS _top)
    if(NOT _dir MATCHES "^(bin|include|share|${_libtop})$")
      message(FATAL_ERROR "the install makes ${_dir}/ at the top of the prefix, which a Unix "
                          "prefix has not (bin, include, ${_libtop}, share)")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE _found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
set(_actual)
foreach(_f IN LISTS _found)
  if(_f MATCHES "^${_pkg}/DATA5813Targets-[a-z]+\\.cmake$")
    set(_f ${_pkg}/DATA5813Targets-<config>.cmake)
  elseif(_f MATCHES "^${BINDIR}/d5813[-a-z0-9]*(\\.exe)?$")
    continue() # the project's programs
  elseif(_f MATCHES "^${_docs}docs/html/")
    list(FIND _expected "${_f}" _at)
    if(_at EQUAL -1)
      continue() # the HTML site, looked for by its index and search (DOCUMENTS)
    endif()
  endif()
  list(APPEND _actual ${_f})
endforeach()
list(SORT _actual)
if(NOT _actual STREQUAL _expected)
  string(REPLACE ";" "\n  " _e "${_expected}")
  string(REPLACE ";" "\n  " _a "${_actual}")
  message(FATAL_ERROR "installed files differ\nexpected:\n  ${_e}\ninstalled:\n  ${_a}")
endif()

if(WINDOWS)
  file(SHA256 "${PREFIX}/${LIBDIR}/DATA5813.def" _installed)
  file(SHA256 "${DEF_FILE}" _source)
  if(NOT _installed STREQUAL _source)
    message(FATAL_ERROR "installed DATA5813.def differs from ${DEF_FILE}")
  endif()
else()
  # Development link name -> SONAME -> the real file.
  foreach(_link_target libDATA5813.so:libDATA5813.so.${SOVERSION}
                       libDATA5813.so.${SOVERSION}:libDATA5813.so.${VERSION})
    string(REPLACE ":" ";" _pair ${_link_target})
    list(GET _pair 0 _link)
    list(GET _pair 1 _target)
    set(_path "${PREFIX}/${LIBDIR}/${_link}")
    if(NOT IS_SYMLINK "${_path}")
      message(FATAL_ERROR "${LIBDIR}/${_link} is not a symbolic link")
    endif()
    file(READ_SYMLINK "${_path}" _points_to)
    if(NOT _points_to STREQUAL _target)
      message(FATAL_ERROR "${LIBDIR}/${_link} points to ${_points_to}, expected ${_target}")
    endif()
  endforeach()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/readme_links.cmake)
d5813_check_readme_links("${PREFIX}/${_docs}README.md")
message(STATUS "installed tree as expected: ${PREFIX}")
