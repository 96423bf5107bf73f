# Writes the dlltool input for the import library: each export "_name@N" of
# the module-definition file becomes "name@N == _name@N", so that the C
# symbol a host compiles against imports the decorated export name.
function(d5813_write_import_def def_file out_file)
  file(STRINGS ${def_file} _lines REGEX "^[ \t]*_[A-Za-z0-9_]+@[0-9]+[ \t]*=")
  set(_out "LIBRARY DATA5813.dll\nEXPORTS\n")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*_([A-Za-z0-9_]+@[0-9]+).*" "\\1" _name "${_line}")
    string(APPEND _out "    ${_name} == _${_name}\n")
  endforeach()
  file(WRITE ${out_file} "${_out}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_file})
endfunction()
