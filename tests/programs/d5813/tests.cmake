# CTest cases of d5813. Each runs the program through run_case.cmake, under
# the emulator when cross-compiling, so that the Windows build is held to
# the same expected output as the native one.

# The checks and the expected outputs sit beside this file; the tests are
# defined in the program's directory, whose build directory they use.
set(_d5813_tests ${CMAKE_CURRENT_LIST_DIR})

# d5813_app_case(<name> RC <status> ARGS <args...> [FILE <expected stdout>]
#                [STDOUT <regex>] [STDERR_LINE <regex>] [JSON] [MAX_WIDTH <columns>]
#                [STDOUT_TO <file>])
function(d5813_app_case name)
  cmake_parse_arguments(C "JSON" "RC;FILE;STDOUT;STDERR_LINE;MAX_WIDTH;STDOUT_TO" "ARGS" ${ARGN})
  list(JOIN C_ARGS "|" _args)
  set(_defs "-DEXE=$<TARGET_FILE:d5813>" "-DARGS=${_args}" "-DEXPECT_RC=${C_RC}")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" _emulator)
    list(APPEND _defs "-DEMULATOR=${_emulator}")
  endif()
  if(C_FILE)
    list(APPEND _defs "-DEXPECT_FILE=${_d5813_tests}/${C_FILE}")
  endif()
  if(DEFINED C_STDOUT)
    list(APPEND _defs "-DSTDOUT_REGEX=${C_STDOUT}")
  endif()
  if(DEFINED C_STDERR_LINE)
    list(APPEND _defs "-DSTDERR_LINE=${C_STDERR_LINE}")
  endif()
  if(C_JSON)
    list(APPEND _defs "-DJSON_CHECK=${D5813_PYTHON3}|${_d5813_tests}/check_json.py|--schema|${D5813_JSON_SCHEMA}")
  endif()
  if(C_MAX_WIDTH)
    list(APPEND _defs "-DMAX_WIDTH=${C_MAX_WIDTH}")
  endif()
  if(C_STDOUT_TO)
    list(APPEND _defs "-DSTDOUT_TO=${C_STDOUT_TO}")
  endif()
  add_test(NAME d5813_app_${name}
           COMMAND ${CMAKE_COMMAND} ${_defs} -P ${PROJECT_SOURCE_DIR}/tests/programs/run_case.cmake)
endfunction()

find_program(D5813_PYTHON3 NAMES python3 REQUIRED)
set(D5813_JSON_SCHEMA ${PROJECT_SOURCE_DIR}/docs/d5813.schema.json)

# The demo prints the committed report, natively and under wine alike, in
# 80 columns.
d5813_app_case(demo RC 0 ARGS demo FILE demo.expected MAX_WIDTH 80)
d5813_app_case(demo_plain RC 0 ARGS "" FILE demo.expected)
d5813_app_case(demo_json RC 0 ARGS demo --json FILE demo.json.expected)

# Distances: exact values of the conversion rules, and rows of the
# independent vectors (behaviour/vectors/distance.inc) printed as the shortest
# text of their bits.
d5813_app_case(distance_index_one_cm RC 0 ARGS distance 100000 1.0 cm
               STDOUT "distance +150000 cm ")
d5813_app_case(distance_km_rounded_once RC 0 ARGS distance 1 1 km
               STDOUT "distance +1[.]5000000000000002e-05 km ")
d5813_app_case(distance_vector_km RC 0 ARGS distance 1573948 1.467 km
               STDOUT "distance +16[.]09353783231084 km .*base +1609353[.]783231084 cm ")
d5813_app_case(distance_vector_m RC 0 ARGS distance 1573948 1.467 m
               STDOUT "distance +16093[.]53783231084 m ")
d5813_app_case(distance_vector_kft RC 0 ARGS distance 1573948 1.467 kft
               STDOUT "distance +52[.]80032105240492 kft ")
d5813_app_case(distance_vector_mile RC 0 ARGS distance 1573948 1.467 mile
               STDOUT "distance +10[.]00006078957879 mile ")
d5813_app_case(distance_vector_ft RC 0 ARGS distance 100000 1.4682 ft
               STDOUT "distance +3351[.]900183898652 ft ")
d5813_app_case(distance_negative_count RC 0 ARGS distance -1573948 1.467 km
               STDOUT "distance +-16[.]09353783231084 km ")

# Scales and sampling: the range table and the worked step examples.
d5813_app_case(scales_range_one RC 0 ARGS scales 1
               STDOUT "0 +10000\n +1 +5000\n +2 +2500\n +3 +1000\n +4 +500\n +5 +250\n +6 +100\n$")
d5813_app_case(scales_above_table RC 1 ARGS scales 40000001
               STDERR_LINE "^d5813: range: 40000001 is above every range of the table")
d5813_app_case(sampling_step_600 RC 0 ARGS sampling 1000000 10000 600
               STDOUT "sampling step +600 .*points +167\n")
d5813_app_case(sampling_half_rounds_up RC 0 ARGS sampling 1000000 10000 300
               STDOUT "sampling step +400 .*points +251\n")
d5813_app_case(sampling_below_half RC 0 ARGS sampling 1000000 10000 299
               STDOUT "sampling step +200 .*points +501\n")
d5813_app_case(sampling_scale_not_listed RC 1 ARGS sampling 100000 25000 1
               STDERR_LINE "^d5813: scale: 25000 is not a scale of range 100000 [(]d2_distbun returned -1[)]$")

# Graph scale: the second pass, the extended-precision exponent, NaN.
d5813_app_case(graph_scale_second_pass RC 0 ARGS graph-scale 9.7 4.9
               STDOUT "step +2 .*lower bound +4\n")
d5813_app_case(graph_scale_extended_log RC 0 ARGS graph-scale 1.0 0.5
               STDOUT "step +1 .*lower bound +0\n")
d5813_app_case(graph_scale_nan_min RC 0 ARGS graph-scale 3 nan
               STDOUT "step +1 .*lower bound +0[.]5\n")
d5813_app_case(graph_scale_negative_min RC 0 ARGS graph-scale 21 -3.5
               STDOUT "step +5 .*lower bound +0\n")
d5813_app_case(graph_scale_equal RC 0 ARGS graph-scale 3 3 STDOUT "step +1 .*lower bound +0[.]5\n")
# A data range upside down is refused, not scaled.
d5813_app_case(graph_scale_max_below_min RC 2 ARGS graph-scale 4.9 9.7
               STDERR_LINE "^d5813: max: expected a real not below MIN [(]9[.]7[)], got '4[.]9'$")
d5813_app_case(graph_scale_max_below_min_json RC 2 ARGS graph-scale -1 0 --json
               STDERR_LINE "^d5813: max: expected a real not below MIN [(]0[)], got '-1'$")

# Wavelength axis (behaviour/vectors/wavelength.inc).
d5813_app_case(wavelength_both_ways RC 0 ARGS wavelength --position 1 --nm 1661
               STDOUT "position 1 +1300[.]8 nm .*1661 nm +position 451 ")
d5813_app_case(wavelength_below_axis RC 0 ARGS wavelength --nm 1299
               STDOUT "position -1 ")
d5813_app_case(wavelength_axis_ends RC 0 ARGS wavelength --position=450 --nm 1300
               STDOUT "position 450 +1660 nm .*1300 nm +position 0 ")

# Every export resolves in the loaded library (status 1 otherwise),
# including both functions named d_mixeventnum.
d5813_app_case(exports_resolve RC 0 ARGS exports
               STDOUT "_d_mixeventnum@0 +d_mixeventtable +0 +yes\n.*_d_mixeventnum@4 +d_mixeventnum +4 +yes\n")

# The help names every subcommand and the exit statuses.
d5813_app_case(help RC 0 ARGS --help
               STDOUT "^Usage: d5813 .*demo .*distance .*scales .*sampling .*graph-scale .*wavelength .*exports .*Exit status:\n   0  done\n   1  the library refused: .*\n   2  bad input: .*\n  74  the output could not be written: ")
d5813_app_case(help_width RC 0 ARGS --help MAX_WIDTH 80)
d5813_app_case(help_graph_scale_width RC 0 ARGS graph-scale --help MAX_WIDTH 80)
d5813_app_case(help_distance RC 0 ARGS distance --help
               STDOUT "^Usage: d5813 distance COUNT IOR UNIT [[]--json[]]\n.*IOR +group index of refraction, 0[.]000001[.][.]2147[.]483647 .*Exit status:")
d5813_app_case(help_wavelength RC 0 ARGS wavelength -h STDOUT "--position P +axis position, 0[.][.]450 ")

# The version of the loaded library, beside the header's.
d5813_app_case(version RC 0 ARGS --version
               STDOUT "^d5813 [0-9]+[.][0-9]+[.][0-9]+\nlibrary ([0-9.]+) [(]d5813_version [0-9]+[)], (/|[A-Z]:\\\\)[^\n]*DATA5813[^\n]*\nheader  ([0-9.]+) ")

# "--" ends the options: what follows is the subcommand and its arguments,
# even words that look like options.
d5813_app_case(end_of_options RC 0 ARGS -- graph-scale 9.7 4.9 STDOUT "step +2 .*lower bound +4\n")
d5813_app_case(end_of_options_json_after RC 0 ARGS --json graph-scale -- 9.7 4.9
               STDOUT "\"step\": 2[.]0,\n")
d5813_app_case(end_of_options_dash_value RC 2 ARGS distance -- --5 1 km
               STDERR_LINE "^d5813: count: expected a signed 32-bit integer, got '--5'$")
d5813_app_case(end_of_options_json_is_argument RC 2 ARGS scales 1 -- --json
               STDERR_LINE "^d5813: scales: unexpected argument '--json' ")
d5813_app_case(end_of_options_help_is_argument RC 2 ARGS graph-scale -- --help 1
               STDERR_LINE "^d5813: max: expected a finite real number or nan, got '--help'$")
d5813_app_case(end_of_options_second_dashes RC 2 ARGS -- scales -- 1
               STDERR_LINE "^d5813: scales: unexpected argument '1' ")

# Bad input: one line naming the argument, status 2, no result.
d5813_app_case(bad_count RC 2 ARGS distance x 1.4682 km
               STDERR_LINE "^d5813: count: expected a signed 32-bit integer, got 'x'$")
d5813_app_case(bad_count_range RC 2 ARGS distance 2147483648 1.4682 km
               STDERR_LINE "^d5813: count: expected a signed 32-bit integer, got '2147483648'$")
d5813_app_case(bad_ior RC 2 ARGS distance 1 1.4682x km
               STDERR_LINE "^d5813: ior: expected an index of refraction 0[.]000001[.][.]2147[.]483647 with at most 6 decimals [(]1[.]4682[)], got '1[.]4682x'$")
d5813_app_case(bad_ior_decimals RC 2 ARGS distance 1 1.4682001 km
               STDERR_LINE "^d5813: ior: expected .*, got '1[.]4682001'$")
d5813_app_case(bad_unit RC 2 ARGS distance 1 1.4682 yard
               STDERR_LINE "^d5813: unit: expected one of km, m, kft, ft, mile, cm, got 'yard'$")
d5813_app_case(bad_resolution RC 2 ARGS sampling 1000000 10000 2.5
               STDERR_LINE "^d5813: resolution: expected a signed 32-bit integer, got '2[.]5'$")
d5813_app_case(bad_min RC 2 ARGS graph-scale 1 inf
               STDERR_LINE "^d5813: min: expected a finite real number or nan, got 'inf'$")
d5813_app_case(bad_max_negative_infinity RC 2 ARGS graph-scale -inf 1
               STDERR_LINE "^d5813: max: expected a finite real number or nan, got '-inf'$")
d5813_app_case(bad_position RC 2 ARGS wavelength --position 32768
               STDERR_LINE "^d5813: position: expected a whole axis position 0[.][.]450, got '32768'$")
d5813_app_case(bad_position_451 RC 2 ARGS wavelength --position 451
               STDERR_LINE "^d5813: position: expected a whole axis position 0[.][.]450, got '451'$")
d5813_app_case(bad_position_negative RC 2 ARGS wavelength --position -1
               STDERR_LINE "^d5813: position: expected a whole axis position 0[.][.]450, got '-1'$")
d5813_app_case(bad_ior_zero RC 2 ARGS distance 1 0.0 km
               STDERR_LINE "^d5813: ior: expected an index of refraction 0[.]000001[.][.]2147[.]483647 ")
d5813_app_case(bad_ior_above RC 2 ARGS distance 1 2147.483648 km
               STDERR_LINE "^d5813: ior: expected .*, got '2147[.]483648'$")
d5813_app_case(ior_largest RC 0 ARGS distance 1 2147.483647 cm
               STDOUT "ior +2147483647 ")
d5813_app_case(bad_nm RC 2 ARGS wavelength --nm nan
               STDERR_LINE "^d5813: nm: expected a finite real number, got 'nan'$")
d5813_app_case(missing_wavelength_option RC 2 ARGS wavelength
               STDERR_LINE "^d5813: wavelength: expected --position <position> or --nm <wavelength>$")
d5813_app_case(missing_argument RC 2 ARGS distance 1
               STDERR_LINE "^d5813: distance: missing IOR [(]usage: d5813 distance COUNT IOR UNIT [[]--json[]][)]$")
d5813_app_case(extra_argument RC 2 ARGS scales 1 2
               STDERR_LINE "^d5813: scales: unexpected argument '2' [(]usage: d5813 scales RANGE [[]--json[]][)]$")
d5813_app_case(unknown_subcommand RC 2 ARGS frobnicate
               STDERR_LINE "^d5813: unknown subcommand 'frobnicate'; the subcommands are demo, distance, scales, sampling, graph-scale, wavelength, exports$")
d5813_app_case(unknown_option RC 2 ARGS --frobnicate
               STDERR_LINE "^d5813: unknown option '--frobnicate'; see d5813 --help$")
d5813_app_case(unknown_command_option RC 2 ARGS scales 1 --svg x
               STDERR_LINE "^d5813: scales: unknown option '--svg'; see d5813 scales --help$")
d5813_app_case(option_without_value RC 2 ARGS wavelength --nm
               STDERR_LINE "^d5813: wavelength: --nm needs a value [(]NM[)]$")
d5813_app_case(option_twice RC 2 ARGS wavelength --nm 1 --nm 2
               STDERR_LINE "^d5813: wavelength: --nm given twice$")
d5813_app_case(svg_not_a_directory RC 2 ARGS demo --svg ${_d5813_tests}/demo.expected
               STDERR_LINE "^d5813: svg: cannot create the directory '.*demo[.]expected': [^ ].*$")

# Every JSON document validates against docs/d5813.schema.json, refusals
# included; the checker is the build machine's python, also for the
# Windows build's output.
d5813_app_case(json_demo RC 0 ARGS demo --json JSON)
d5813_app_case(json_distance RC 0 ARGS distance 1 1 km --json JSON)
d5813_app_case(json_option_first RC 0 ARGS --json distance 5 0.000001 km JSON)
d5813_app_case(json_scales RC 0 ARGS scales 1 --json JSON)
d5813_app_case(json_scales_refused RC 1 ARGS scales 40000001 --json JSON)
d5813_app_case(json_sampling RC 0 ARGS sampling 1000000 10000 600 --json JSON)
d5813_app_case(json_sampling_refused RC 1 ARGS sampling 100000 25000 1 --json JSON)
d5813_app_case(json_graph_scale_nan RC 0 ARGS graph-scale nan 3 --json JSON
               STDOUT "\"max\": \"nan\",\n")
d5813_app_case(json_wavelength RC 0 ARGS wavelength --position 1 --nm 1550 --json JSON)
d5813_app_case(json_exports RC 0 ARGS exports --json JSON)
d5813_app_case(json_version RC 0 ARGS --version --json JSON)

# The examples of docs/json.md validate too, one for every subcommand, and
# (natively, where the library's file name is the one shown) each is what its
# command prints.
if(NOT CMAKE_CROSSCOMPILING)
  set(_d5813_examples_program --program $<TARGET_FILE:d5813>)
endif()
add_test(NAME d5813_app_json_examples
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_json.py --schema ${D5813_JSON_SCHEMA}
                 --examples ${PROJECT_SOURCE_DIR}/docs/json.md ${_d5813_examples_program})
# The capture examples name their file relative to the source tree.
set_tests_properties(d5813_app_json_examples PROPERTIES WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

# The two graphs: XML, axes and ticks from the library's graph scale, and the
# committed pictures (the README shows one) are what the program draws.
set(_d5813_run $<TARGET_FILE:d5813>)
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(_d5813_run ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:d5813>)
endif()
add_test(NAME d5813_app_svg
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_svg.py
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/svg
                 --committed ${PROJECT_SOURCE_DIR}/docs/dispersion.svg
                 --committed ${PROJECT_SOURCE_DIR}/docs/spectral.svg -- ${_d5813_run})

# Output that cannot be written (a full device) ends with status 74 and one
# line, on every output path.
add_test(NAME d5813_app_write_failure
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_write_failure.py
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/write-failure -- ${_d5813_run})

# Refusals say what was wrong and why: a file or directory named once with
# the system's reason, an option that does not apply to its input, every
# subcommand in every list of them.
add_test(NAME d5813_app_messages
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_messages.py
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/messages
                 --capture ${PROJECT_SOURCE_DIR}/docs/capture-example.d5813cap -- ${_d5813_run})

# A library without an export the program asks for (an older one without
# d5813_version) makes --version and exports end with status 1.
if(WIN32)
  set(_d5813_library_name $<TARGET_FILE_NAME:DATA5813>)
else()
  set(_d5813_library_name $<TARGET_SONAME_FILE_NAME:DATA5813>)
endif()
add_test(NAME d5813_app_missing_export
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_missing_export.py
                 --library $<TARGET_FILE:DATA5813> --as ${_d5813_library_name}
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/older-library -- ${_d5813_run})

# Paths and arguments outside the ANSI code page: the program in a
# directory named Größe-測定 shows its library's path whole and writes its
# graphs into such a directory, and d5813-conform checks a library there.
add_test(NAME d5813_app_unicode_paths
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_unicode_paths.py
                 --library $<TARGET_FILE:DATA5813> --as ${_d5813_library_name}
                 --dir ${CMAKE_CURRENT_BINARY_DIR}/unicode
                 --committed ${PROJECT_SOURCE_DIR}/docs/dispersion.svg
                 --committed ${PROJECT_SOURCE_DIR}/docs/spectral.svg
                 --conform $<TARGET_FILE:d5813-conform> -- ${_d5813_run})

# A library of only the 79 original exports: d5813 starts against it, the
# demo and the calculators print what they print against the real library,
# and exports and --version end with status 1 and name what is missing.
include(${PROJECT_SOURCE_DIR}/apps/d5813/before_additions.cmake)
list(JOIN D5813_BEFORE_ADDITIONS_MISSING "," _d5813_missing)
add_test(NAME d5813_app_before_additions
         COMMAND ${D5813_PYTHON3} ${_d5813_tests}/check_before_additions.py
                 --dir $<TARGET_FILE_DIR:d5813_before_additions> --as ${_d5813_library_name}
                 --missing ${_d5813_missing}
                 --demo ${_d5813_tests}/demo.expected
                 --demo-json ${_d5813_tests}/demo.json.expected -- ${_d5813_run})

# `cmake --install` puts d5813 in bin/, where it runs against the installed
# library.
add_test(NAME d5813_app_installed
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/installed
                 -DPROGRAM=${CMAKE_INSTALL_BINDIR}/d5813${CMAKE_EXECUTABLE_SUFFIX}
                 "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -P ${_d5813_tests}/installed.cmake)
