# capture_layout(<dir> <library> [REAL <real library>] [PROGRAMS <program>...] [FLAT]):
# <dir> made as a host team sets a host up over <library>, with <real library>
# beside it under the name the capture library loads it by. On Windows the
# programs are copied into <dir> beside DATA5813.dll (the real one as
# DATA5813.real.dll); natively the library is <dir>/lib/libDATA5813.so.1 (with
# FLAT <dir>/libDATA5813.so.1), the real one libDATA5813.real.so beside it, and
# a run finds it by the soname through LD_LIBRARY_PATH. Sets in the caller's
# scope _layout_env (the environment a run needs), _layout_library (the path
# of the library in <dir>) and _layout_programs (the paths to run the
# programs by, in their order).
function(capture_layout dir library)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "FLAT" "REAL" "PROGRAMS")
  file(MAKE_DIRECTORY ${dir})
  set(_programs "")
  if(library MATCHES "[.]dll$")
    set(_lib ${dir}/DATA5813.dll)
    set(_real ${dir}/DATA5813.real.dll)
    foreach(_program IN LISTS _arg_PROGRAMS)
      file(COPY ${_program} DESTINATION ${dir})
      get_filename_component(_name ${_program} NAME)
      list(APPEND _programs ${dir}/${_name})
    endforeach()
    set(_env "")
  else()
    set(_lib_dir ${dir}/lib)
    if(_arg_FLAT)
      set(_lib_dir ${dir})
    endif()
    file(MAKE_DIRECTORY ${_lib_dir})
    set(_lib ${_lib_dir}/libDATA5813.so.1)
    set(_real ${_lib_dir}/libDATA5813.real.so)
    set(_programs ${_arg_PROGRAMS})
    set(_env LD_LIBRARY_PATH=${_lib_dir})
  endif()
  file(COPY_FILE ${library} ${_lib})
  if(_arg_REAL)
    file(COPY_FILE ${_arg_REAL} ${_real})
  endif()
  set(_layout_env ${_env} PARENT_SCOPE)
  set(_layout_library ${_lib} PARENT_SCOPE)
  set(_layout_programs ${_programs} PARENT_SCOPE)
endfunction()
