# Builds the Visual Studio examples the way an MSVC-model host build does,
# against the tree in PREFIX alone (its include/, lib/DATA5813.lib and
# bin/DATA5813.dll): compiled by clang for i686-pc-windows-msvc and linked by
# lld-link with its default options, /SAFESEH among them. No Windows SDK is
# at hand: the examples compile against MinGW-w64's real headers (WINDOWS_H,
# with the macros the MinGW target predefines and the headers rely on, and
# msvcrt's own printf),
# and the C run-time start-up and the system import libraries, in the short
# import format as the SDK's are, come from tests/consumer/msvc.
# MACHINE x64 builds them for x86_64-pc-windows-msvc against the x64 tree.
# With SEH_CASES (seh_cases.h, made from the export table by
# tools/export_table.py) it builds seh_host.exe too, the host that guards
# every export taking a pointer with __try/__except (msvc/seh_host.c), and
# def_host.exe, host.c linked against an import library made from
# lib/DATA5813-msvc.def.
#   PREFIX OUT EXAMPLES STANDIN CLANG LLD_LINK DLLTOOL WINDOWS_H [MACHINE]
#   [SEH_CASES]
if(MACHINE STREQUAL "x64")
  set(_target x86_64-pc-windows-msvc)
  set(_dlltool_machine i386:x86-64)
  set(_arch_macro -D_AMD64_=1)
else()
  set(_target i686-pc-windows-msvc)
  set(_dlltool_machine i386)
  set(_arch_macro -D_X86_=1)
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE _rc
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    list(JOIN ARGN " " _command)
    message(FATAL_ERROR "${_command}\n${_out}")
  endif()
endfunction()

# The system import libraries, in the short import format as the SDK's are.
set(_kernel32_def "${STANDIN}/kernel32.def")
if(MACHINE STREQUAL "x64")
  # x64 names carry no argument bytes.
  file(READ "${_kernel32_def}" _def)
  string(REGEX REPLACE "@[0-9]+" "" _def "${_def}")
  set(_kernel32_def "${OUT}/kernel32.def")
  file(WRITE "${_kernel32_def}" "${_def}")
endif()
run("${DLLTOOL}" -m ${_dlltool_machine} -k -d "${_kernel32_def}" -l kernel32.lib)
run("${DLLTOOL}" -m ${_dlltool_machine} -d "${STANDIN}/msvcrt.def" -l msvcrt.lib)
set(_cflags --target=${_target} -O2 -Wall -Wextra -Werror)
run("${CLANG}" ${_cflags} -c "${STANDIN}/crt0.c" -o crt0.obj)
list(APPEND _cflags ${_arch_macro} -fgnuc-version=4.2.1 -D__USE_MINGW_ANSI_STDIO=0
     -isystem "${WINDOWS_H}" -I "${PREFIX}/include")

foreach(_host host bind_by_name)
  run("${CLANG}" ${_cflags} -c "${EXAMPLES}/${_host}.c" -o ${_host}.obj)
endforeach()
run("${LLD_LINK}" /out:host.exe host.obj crt0.obj "${PREFIX}/lib/DATA5813.lib" msvcrt.lib)
run("${LLD_LINK}" /out:bind_by_name.exe bind_by_name.obj crt0.obj kernel32.lib msvcrt.lib)
if(SEH_CASES)
  # A host's own import library, made from the package's DATA5813-msvc.def as
  # `lib /def:` makes it.
  if(MACHINE STREQUAL "x64")
    set(_machine x64)
  else()
    set(_machine x86)
  endif()
  run("${LLD_LINK}" "/def:${PREFIX}/lib/DATA5813-msvc.def" /machine:${_machine} /out:own.lib)
  run("${LLD_LINK}" /out:def_host.exe host.obj crt0.obj own.lib msvcrt.lib)
  configure_file("${SEH_CASES}" "${OUT}/seh_cases.h" COPYONLY)
  run("${CLANG}" ${_cflags} -I "${OUT}" -c "${STANDIN}/seh_host.c" -o seh_host.obj)
  run("${LLD_LINK}" /out:seh_host.exe seh_host.obj crt0.obj "${PREFIX}/lib/DATA5813.lib"
      kernel32.lib msvcrt.lib)
endif()
file(COPY "${PREFIX}/bin/DATA5813.dll" DESTINATION "${OUT}")
