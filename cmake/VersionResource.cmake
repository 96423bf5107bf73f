# d5813_version_resource(<target> <DLL|APP> <description>): compiles a
# version resource for the target's Windows binary and links it in. The
# company and copyright come from LICENSE's copyright line, so the binaries
# name the holder the licence names. windres is run apart from the target's
# compile flags, which it does not take.
function(d5813_version_resource target type description)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _copyright REGEX "^Copyright " LIMIT_COUNT 1)
  if(NOT _copyright MATCHES "^Copyright \\(c\\) [0-9, -]+ (.+)$")
    message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <years> <holder>\"")
  endif()
  set(D5813_RC_COMPANY "${CMAKE_MATCH_1}")
  set(D5813_RC_COPYRIGHT "${_copyright}")
  set(D5813_RC_FILE_TYPE VFT_${type})
  set(D5813_RC_DESCRIPTION "${description}")
  get_target_property(D5813_RC_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT D5813_RC_INTERNAL_NAME)
    set(D5813_RC_INTERNAL_NAME ${target})
  endif()
  if(type STREQUAL "DLL")
    set(D5813_RC_FILE_NAME ${D5813_RC_INTERNAL_NAME}.dll)
  else()
    set(D5813_RC_FILE_NAME ${D5813_RC_INTERNAL_NAME}.exe)
  endif()

  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${_rc} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.obj
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${target}.rc -o ${target}.res.obj
    DEPENDS ${_rc}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Version resource of ${D5813_RC_FILE_NAME}")
  # Linked as an option, not as a source: the generators put objects that
  # are sources at different places of the link (Makefiles last, Ninja
  # first), and the PDB lists its modules in that order; options come before
  # the objects under both.
  set(_res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.obj)
  add_custom_target(${target}_version_resource DEPENDS ${_res})
  add_dependencies(${target} ${target}_version_resource)
  target_link_options(${target} PRIVATE ${_res})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_res})
endfunction()
