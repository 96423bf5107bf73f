# The README as the install tree and the package hold it. Its relative links
# are written against the source tree; here each one points where the file
# is installed (include/ away from the documents on Unix, the export table
# in lib/ on Windows), and a link to a file that only the sources have keeps
# its text and loses the link.
#
#   d5813_installed_readme(<source README> <output> <docs dir>
#                          TARGETS <source path>=<install path>...)
#
# Paths are relative to the install prefix; <source path> is relative to the
# source root, a trailing "/" maps a whole directory.
function(d5813_installed_readme source output docs_dir)
  cmake_parse_arguments(R "" "" "TARGETS" ${ARGN})
  file(READ "${source}" _text)
  cmake_path(SET _base NORMALIZE "/prefix/${docs_dir}")
  string(REGEX MATCHALL "[]][(][^)# ]+[)]" _links "${_text}")
  # Only the targets: a "]" in a list element would keep it from splitting.
  string(REPLACE "](" "" _links "${_links}")
  string(REPLACE ")" "" _links "${_links}")
  list(REMOVE_DUPLICATES _links)
  foreach(_target IN LISTS _links)
    if(_target MATCHES "^[a-z]+:")
      continue() # a web address
    endif()
    set(_installed "")
    foreach(_pair IN LISTS R_TARGETS)
      string(REPLACE "=" ";" _pair "${_pair}")
      list(GET _pair 0 _from)
      list(GET _pair 1 _to)
      if(_target STREQUAL _from)
        set(_installed "${_to}")
      elseif(_from MATCHES "/$")
        string(FIND "${_target}" "${_from}" _at)
        if(_at EQUAL 0)
          string(LENGTH "${_from}" _n)
          string(SUBSTRING "${_target}" ${_n} -1 _rest)
          set(_installed "${_to}${_rest}")
        endif()
      endif()
      if(_installed)
        break()
      endif()
    endforeach()
    string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" _escaped "${_target}")
    if(_installed)
      file(RELATIVE_PATH _relative "${_base}" "/prefix/${_installed}")
      string(REPLACE "](${_target})" "](${_relative})" _text "${_text}")
    else()
      # [text](target) -> text; ![text](target) would lose an image, and every
      # image the README shows is installed.
      string(REGEX REPLACE "\\[([^]]*)\\]\\(${_escaped}\\)" "\\1" _text "${_text}")
    endif()
  endforeach()
  file(WRITE "${output}" "${_text}")
endfunction()
