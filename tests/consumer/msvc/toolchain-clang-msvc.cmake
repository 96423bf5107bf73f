# A CMake host build of the MSVC model without Visual Studio: clang's GNU
# driver for i686-pc-windows-msvc (x86_64-pc-windows-msvc with D5813_MACHINE
# x64), linking through lld-link.
# D5813_MSVC_RUNTIME holds the C run-time start-up and the short-format
# system import libraries that msvc_consumer.cmake makes; the C flags that
# put MinGW-w64's headers in place of the SDK's are the test's.
#   D5813_CLANG D5813_MSVC_RUNTIME [D5813_MACHINE]
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${D5813_CLANG})
if(D5813_MACHINE STREQUAL "x64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES D5813_CLANG D5813_MSVC_RUNTIME D5813_MACHINE)
# No SDK libraries for the compiler checks to link against.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_C_STANDARD_LIBRARIES
    "${D5813_MSVC_RUNTIME}/crt0.obj ${D5813_MSVC_RUNTIME}/msvcrt.lib ${D5813_MSVC_RUNTIME}/kernel32.lib")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
