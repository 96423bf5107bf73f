# What the MinGW-w64 toolchain files share; each sets _d5813_mingw_triplet
# (i686-w64-mingw32, x86_64-w64-mingw32) and CMAKE_SYSTEM_PROCESSOR first,
# and picks its wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${_d5813_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_d5813_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_d5813_mingw_triplet}-windres)
set(CMAKE_CXX_COMPILER_TARGET ${_d5813_mingw_triplet})

# Look for libraries and headers in the MinGW tree only, never the host's,
# and in the prefixes the user names (CMAKE_PREFIX_PATH, as a variable or in
# the environment), which hold Windows packages such as an unpacked DATA5813
# release: a path inside a root path is searched as it stands.
set(CMAKE_FIND_ROOT_PATH /usr/${_d5813_mingw_triplet})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" _d5813_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${_d5813_env_prefixes})
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under wine, which runs 32- and 64-bit programs alike.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/build/wine-run.sh)
