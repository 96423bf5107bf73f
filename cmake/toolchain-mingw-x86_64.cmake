# 64-bit Windows (x64), cross-compiled with the posix-thread MinGW-w64 compilers.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(_d5813_mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
