# Mutation testing (tools/mutate.py): every single-fault mutant of src/ built
# as a library from this build's compile and link commands and run through
# d5813-conform, the catalogue and the differential mode against this build's
# library. A mutant both runs pass is built again from the sanitize preset's
# tree (configured and built by the run as needed) and run there: a sanitizer
# report kills it. `mutate` runs the whole set, `mutate_sample` the seeded
# sample the test command runs; each fails on a survivor that
# tests/mutants/equivalent.txt does not list. Native Linux builds with the Makefile generator only: the
# DLL's mutants would need a Windows runner per mutant.
if(WIN32 OR CMAKE_CROSSCOMPILING OR D5813_SANITIZED OR NOT CMAKE_GENERATOR MATCHES "Makefiles")
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  return()
endif()

# The compiler commands of the library, which the mutants are compiled with.
set_property(TARGET DATA5813 PROPERTY EXPORT_COMPILE_COMMANDS ON)

set(D5813_MUTATE_JOBS 8 CACHE STRING "Parallel mutants of the mutate targets")
set(D5813_MUTATE_SANITIZE_BUILD ${PROJECT_SOURCE_DIR}/build/sanitize CACHE PATH
    "Sanitize build the survivors of the plain runs are built with")
# The test command's seeded sample: about five minutes on 6 jobs on a machine
# shared with other builds (1000 took six).
set(D5813_MUTATE_SAMPLE 800)
set(_mutate ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/mutate.py run
    --build ${CMAKE_BINARY_DIR} --library $<TARGET_FILE:DATA5813>
    --runner $<TARGET_FILE:d5813-conform> --jobs ${D5813_MUTATE_JOBS}
    --sanitize-build ${D5813_MUTATE_SANITIZE_BUILD})
add_custom_target(mutate
  COMMAND ${_mutate}
  DEPENDS DATA5813 d5813-conform
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Mutation testing: every mutant of src/"
  USES_TERMINAL VERBATIM)
add_custom_target(mutate_sample
  COMMAND ${_mutate} --sample ${D5813_MUTATE_SAMPLE} --seed 1 --report mutation-sample-report
  DEPENDS DATA5813 d5813-conform
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Mutation testing: a seeded sample of the mutants of src/"
  USES_TERMINAL VERBATIM)
