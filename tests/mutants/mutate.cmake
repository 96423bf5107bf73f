# Mutation testing (tools/mutation/mutate.py): every single-fault mutant of src/ built
# as a library from a build's compile and link commands and run through
# d5813-conform, the catalogue and the differential mode against that build's
# library, at every word size the library ships (tools/mutation/mutate_targets.py):
# this build, the native-i686 build, and the DLL's own files (block copies,
# the C library functions it links instead of a run-time library) in the
# windows build's DLL under wine. A mutant both runs pass is built again from
# the sanitize tree of its word size (configured and built by the run as
# needed) and run there: a sanitizer report kills it. `mutate` runs the whole
# set, `mutate_sample` the seeded sample the test command runs; each fails on
# a survivor that tests/mutants/equivalent.txt does not list for its target.
# Defined in the native Linux build with the Makefile generator only, which
# drives the other two.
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
# The test command's seeded sample, a share of each target: about five
# minutes in all on 4 jobs on a machine shared with other builds.
set(D5813_MUTATE_SAMPLE 600)
set(D5813_MUTATE_SAMPLE_I686 150)
set(D5813_MUTATE_SAMPLE_WINDOWS 30)
set(_mutate ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/mutation/mutate.py all
    --native-build ${CMAKE_BINARY_DIR} --native-sanitize-build ${D5813_MUTATE_SANITIZE_BUILD}
    --jobs ${D5813_MUTATE_JOBS})
add_custom_target(mutate
  COMMAND ${_mutate}
  DEPENDS DATA5813 d5813-conform
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Mutation testing: every mutant of src/, native, native-i686 and the DLL under wine"
  USES_TERMINAL VERBATIM)
add_custom_target(mutate_sample
  COMMAND ${_mutate} --sample ${D5813_MUTATE_SAMPLE} --sample-i686 ${D5813_MUTATE_SAMPLE_I686}
          --sample-windows ${D5813_MUTATE_SAMPLE_WINDOWS} --seed 1 --report mutation-sample-report
  DEPENDS DATA5813 d5813-conform
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Mutation testing: a seeded sample of the mutants of src/ on every target"
  USES_TERMINAL VERBATIM)
