# The README that the install tree and the release packages hold. The
# source tree's README.md speaks of the sources, the build and the tests;
# this one only of what the package holds and how a host uses it, made from
# cmake/package-readme/ for the target: README.md.in with the Windows or the
# Linux part (windows.md.in, linux.md.in) in its middle. Its relative links
# are written against the installed README's place; the package test checks
# that every path it names is in the package.
#
#   d5813_package_readme(<output> <docs dir> <bindings dir> <capture dir>)
#
# Directories are relative to the install prefix.
function(d5813_package_readme output docs_dir bindings_dir capture_dir)
  set(_dir ${PROJECT_SOURCE_DIR}/cmake/package-readme)
  # From the README's directory back to the prefix.
  file(RELATIVE_PATH D5813_README_UP "/prefix/${docs_dir}" "/prefix")
  string(REGEX REPLACE "/+$" "" D5813_README_UP "${D5813_README_UP}")
  if(D5813_README_UP)
    string(APPEND D5813_README_UP "/")
  endif()
  set(D5813_README_BINDINGS "${bindings_dir}/")
  set(D5813_README_CAPTURE_DIR "${capture_dir}")
  if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(D5813_README_TARGET "64-bit Windows (x64)")
      set(D5813_README_SYSTEM win64)
      set(D5813_README_MACHINE x64)
      set(D5813_README_DLL "x64: a 64-bit process cannot load\n  the 32-bit DLL, nor a 32-bit process this one")
      set(D5813_README_UNWIND "Every function has its unwind\ndata in the image's exception directory, so a fault inside a call unwinds to the host's\nhandler (`__try`/`__except`, Delphi's `try..except`), and debuggers and profilers walk the\nstack through it.")
      set(D5813_README_NAMES "x64 has one calling convention (the header's `D5813_CALL` is empty there): the DLL\nexports the header's C names as they stand, `d2_mark_ast`, `d_disior`, `d5813_version`, at\nthe same ordinals as the 32-bit DLL. A host that binds at run time passes the C name or\nthe ordinal to `GetProcAddress`.\n")
    else()
      set(D5813_README_TARGET "32-bit Windows (x86)")
      set(D5813_README_SYSTEM win32)
      set(D5813_README_MACHINE x86)
      set(D5813_README_DLL "32-bit x86")
      set(D5813_README_UNWIND "It has no `.eh_frame` and\ndeclares that it has no SEH handlers, so hosts linked with `/SAFESEH` load it.")
      set(D5813_README_NAMES "Every function is `__stdcall` (the header's `D5813_CALL`). The DLL exports the decorated\nnames `_name@N`, N being the bytes of the arguments (4 per argument, 8 per `double`):\n`_d2_mark_ast@12`, `_d_disior@8`, `_d5813_version@0`, the names a host compiled against\nthe header binds to. A host that binds at run time passes these names to `GetProcAddress`\nand calls through `__stdcall` pointers.\n")
    endif()
    set(D5813_README_CAPTURE_FILE "`${capture_dir}/DATA5813.dll`")
    set(D5813_README_CAPTURE_USE "Put it beside the host under the library's name, and the real DLL beside it as\n`DATA5813.real.dll`:\n\n```bat\ncopy ${capture_dir}\\DATA5813.dll  C:\\Instrument\\DATA5813.dll\ncopy bin\\DATA5813.dll      C:\\Instrument\\DATA5813.real.dll\n```\n")
    set(D5813_README_REAL_NAME "`DATA5813.real.dll`")
    set(_platform windows.md.in)
  else()
    set(D5813_README_TARGET "Linux ${CMAKE_SYSTEM_PROCESSOR}")
    set(_so libDATA5813.so.${PROJECT_VERSION_MAJOR})
    set(D5813_README_CAPTURE_FILE "`${capture_dir}/${_so}`")
    set(D5813_README_CAPTURE_USE "A host finds it by the library's soname, before the real one:\n\n```sh\nLD_LIBRARY_PATH=/opt/data5813/${capture_dir} D5813_REAL=/opt/data5813/lib/${_so} host\n```\n")
    set(D5813_README_REAL_NAME "`libDATA5813.real.so`")
    set(_platform linux.md.in)
  endif()
  file(READ ${_dir}/${_platform} _part)
  string(CONFIGURE "${_part}" D5813_README_PLATFORM @ONLY)
  file(READ ${_dir}/README.md.in _text)
  string(CONFIGURE "${_text}" _text @ONLY)
  file(WRITE ${output} "${_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_dir}/README.md.in
               ${_dir}/${_platform})
endfunction()
