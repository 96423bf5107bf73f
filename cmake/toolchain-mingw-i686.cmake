# 32-bit Windows, cross-compiled with the posix-thread MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(_d5813_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
