# Installation and the CMake package of the library.
#
#   include/data5813.h
#   lib/libDATA5813.so*                    (Linux; SONAME symlinks included)
#   bin/DATA5813.dll, lib/libDATA5813.dll.a (MinGW), lib/DATA5813.lib (MSVC),
#   lib/DATA5813.def (GNU ld, dlltool), lib/DATA5813-msvc.def (lib /def) (Windows)
#   lib/cmake/DATA5813/DATA5813{Config,ConfigVersion,Targets}.cmake
#   lib/pkgconfig/data5813.pc
#   bindings/DATA5813.{pas,cs,bas}   (Windows; elsewhere share/DATA5813/bindings)
#   capture/DATA5813.dll (Windows), lib/DATA5813/capture/libDATA5813.so.* (elsewhere):
#                                     the capture library (capture/CMakeLists.txt)
#   LICENSE, CHANGELOG.md, README.md, examples/, docs/ (the program's
#                                     documents, and the HTML site in docs/html
#                                     from docs/CMakeLists.txt)  (Windows: at the top;
#                                     elsewhere in share/doc/DATA5813)
#
# Components: Runtime is what a host ships (the shared library or DLL);
# Development adds what a host builds against.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(D5813_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/DATA5813)

# The import library sits where the linker left it, already replaced by the
# dlltool one (src/CMakeLists.txt), so ARCHIVE installs the right file.
install(TARGETS DATA5813
  EXPORT DATA5813Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/include/data5813.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

# Windows: the import library for Microsoft's linkers beside the MinGW one,
# and the DLL's debug information (DATA5813.dll.debug for gdb, DATA5813.pdb
# for Microsoft's debuggers), which only `--component Debug` installs.
set(D5813_INSTALL_MSVC_IMPORT_LIBRARY ${CMAKE_INSTALL_LIBDIR}/DATA5813.lib)
set(D5813_INSTALLS_MSVC_IMPORT_LIBRARY FALSE)
if(WIN32)
  if(D5813_MSVC_IMPORT_LIBRARY)
    set(D5813_INSTALLS_MSVC_IMPORT_LIBRARY TRUE)
    install(FILES ${D5813_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT Development)
  endif()
  install(FILES $<TARGET_FILE:DATA5813>.debug ${D5813_PDB_FILE}
          DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Debug EXCLUDE_FROM_ALL)
endif()

# The export table beside the import library: a host toolchain that makes its
# own import library (lib /def) starts from it.
set(D5813_INSTALL_DEF_FILE ${CMAKE_INSTALL_LIBDIR}/DATA5813.def)
if(WIN32)
  set(D5813_INSTALLS_DEF_FILE TRUE)
  install(FILES ${D5813_DLL_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  # The same table as Microsoft's lib /def: reads it: the decorated names on
  # 32-bit; on x64 each plain name once, the list DATA5813.lib is made from
  # (DATA5813.def there is ld's link input: name = function, a NONAME row).
  if(D5813_MSVC_DEF_FILE)
    install(FILES ${D5813_MSVC_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT Development)
  endif()
else()
  set(D5813_INSTALLS_DEF_FILE FALSE)
endif()

install(EXPORT DATA5813Targets
  NAMESPACE DATA5813::
  DESTINATION ${D5813_INSTALL_CMAKEDIR}
  COMPONENT Development)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/DATA5813Config.cmake.in
  ${PROJECT_BINARY_DIR}/package/DATA5813Config.cmake
  INSTALL_DESTINATION ${D5813_INSTALL_CMAKEDIR}
  PATH_VARS D5813_INSTALL_DEF_FILE D5813_INSTALL_MSVC_IMPORT_LIBRARY)
# One major version is one ABI: record layout, export names and ordinals.
# The pointer size is checked too, so a 64-bit host never takes the 32-bit DLL.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/package/DATA5813ConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/package/DATA5813Config.cmake
  ${PROJECT_BINARY_DIR}/package/DATA5813ConfigVersion.cmake
  DESTINATION ${D5813_INSTALL_CMAKEDIR}
  COMPONENT Development)

# pkg-config: paths relative to the .pc file, so the tree still works when it
# is installed with `cmake --install --prefix` somewhere else or moved.
function(d5813_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
set(D5813_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${D5813_PC_DIR}")
  set(D5813_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _d5813_up /${D5813_PC_DIR} /)
  string(REGEX REPLACE "/$" "" _d5813_up "${_d5813_up}")
  set(D5813_PC_PREFIX "\${pcfiledir}/${_d5813_up}")
endif()
d5813_pc_path(D5813_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
d5813_pc_path(D5813_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/data5813.pc.in ${PROJECT_BINARY_DIR}/package/data5813.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/data5813.pc
  DESTINATION ${D5813_PC_DIR}
  COMPONENT Development)

# The documents and examples: at the top of a Windows tree, the usual place
# in a Unix one.
if(WIN32)
  set(D5813_INSTALL_DOCS_DIR .)
else()
  set(D5813_INSTALL_DOCS_DIR ${CMAKE_INSTALL_DOCDIR})
endif()
# The documents of the d5813 program beside them in docs/: its JSON
# documents and their schema, capture files, and the graphs the README shows.
set(D5813_INSTALL_DOCUMENTS docs/json.md docs/d5813.schema.json docs/dispersion.svg
    docs/spectral.svg)
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/capture.md)
  list(APPEND D5813_INSTALL_DOCUMENTS docs/capture.md docs/capture-example.d5813cap)
endif()
set(_d5813_documents ${D5813_INSTALL_DOCUMENTS})
list(TRANSFORM _d5813_documents PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${_d5813_documents} DESTINATION ${D5813_INSTALL_DOCS_DIR}/docs
        COMPONENT Documentation)

# The package's own README: what the package holds, not the sources.
if(WIN32)
  set(D5813_INSTALL_BINDINGS_DIR bindings)
else()
  set(D5813_INSTALL_BINDINGS_DIR ${CMAKE_INSTALL_DATADIR}/DATA5813/bindings)
endif()
if(NOT D5813_INSTALL_CAPTURE_DIR)
  set(D5813_INSTALL_CAPTURE_DIR capture)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/InstalledReadme.cmake)
d5813_package_readme(${PROJECT_BINARY_DIR}/package/README.md ${D5813_INSTALL_DOCS_DIR}
                     ${D5813_INSTALL_BINDINGS_DIR} ${D5813_INSTALL_CAPTURE_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_BINARY_DIR}/package/README.md
        DESTINATION ${D5813_INSTALL_DOCS_DIR} COMPONENT Documentation)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION ${D5813_INSTALL_DOCS_DIR}
        COMPONENT Documentation)

# The declarations for Pascal, C# and Visual Basic, beside the header
# (D5813_INSTALL_BINDINGS_DIR, above).
install(FILES ${PROJECT_SOURCE_DIR}/bindings/DATA5813.pas ${PROJECT_SOURCE_DIR}/bindings/DATA5813.cs
              ${PROJECT_SOURCE_DIR}/bindings/DATA5813.bas
        DESTINATION ${D5813_INSTALL_BINDINGS_DIR} COMPONENT Development)
