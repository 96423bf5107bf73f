# The release package: everything the install rules put in the tree except
# the debug information, as one archive a host team unpacks and builds
# against.
#
#   Windows: DATA5813-<version>-win32.zip (win64 for the x64 DLL)
#     bin/      DATA5813.dll and every program the project installs
#     lib/      DATA5813.lib (MSVC), libDATA5813.dll.a (MinGW), DATA5813.def,
#               DATA5813-msvc.def (lib /def:), cmake/DATA5813/, pkgconfig/
#     capture/  DATA5813.dll, the capture library of the same word size
#     include/  data5813.h
#     bindings/ DATA5813.pas, DATA5813.cs, DATA5813.bas (Pascal, C#, Visual Basic)
#     examples/ docs/ (the program's documents, the HTML site in docs/html)
#               LICENSE CHANGELOG.md README.md
#               (the package's own: cmake/package-readme/)
#   Windows, beside it: DATA5813-<version>-win32-symbols.zip
#     bin/      DATA5813.pdb (Microsoft's debuggers), DATA5813.dll.debug (gdb)
#   Both zips are reproducible: entries in name order, all of one time
#     (SOURCE_DATE_EPOCH, else 1980-01-01 00:00), permissions 0644 or 0755.
#   Linux: DATA5813-<version>-linux-<processor>.tar.gz, the same tree with the
#     documents and examples under share/doc/DATA5813, the bindings under
#     share/DATA5813/bindings and the capture library in lib/DATA5813/capture.
#
# Built by `cmake --build <build dir> --target package` (or cpack in it).
# A host project that takes DATA5813 in with add_subdirectory packages
# itself: nothing here then.
if(NOT D5813_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME DATA5813)
set(CPACK_PACKAGE_VENDOR "The DATA5813 developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shared measurement memory of the fibre-optic instrument host")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" CPACK_SYSTEM_NAME)
endif()
set(D5813_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${D5813_PACKAGE_FILE_NAME})
# One directory of the package's name at the top of the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
# Programs without their debug information.
set(CPACK_D5813_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake)
# Windows: the DLL's symbols in an archive of their own beside the package,
# then both archives made reproducible (Python's zipfile writes them again:
# one time, sorted entries, fixed permissions).
if(WIN32)
  set(CPACK_D5813_BUILD_DIR ${PROJECT_BINARY_DIR})
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageSymbols.cmake)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    set(CPACK_D5813_PYTHON ${Python3_EXECUTABLE})
    set(CPACK_D5813_REPRODUCIBLE_ZIP ${CMAKE_CURRENT_LIST_DIR}/../tools/build/reproducible_zip.py)
    list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageReproducible.cmake)
  else()
    message(WARNING "Python 3 not found: the release zips keep the times of their files")
  endif()
endif()
include(CPack)
