# The behaviour catalogue as a static library: the cases, their expected
# values, the by-name binding and the guarded host memory. It links nothing
# of DATA5813: the library under test is loaded at run time by path.
if(TARGET d5813_catalogue)
  return()
endif()

include(${PROJECT_SOURCE_DIR}/cmake/ExportTable.cmake)
set(_d5813_catalogue_generated ${PROJECT_BINARY_DIR}/catalogue/generated)
d5813_write_export_rows(${D5813_DEF_FILE} ${_d5813_catalogue_generated}/export_table.inc)

set(_d5813_catalogue_dir ${PROJECT_SOURCE_DIR}/tests/catalogue)
add_library(d5813_catalogue STATIC
  ${_d5813_catalogue_dir}/catalogue.cpp
  ${_d5813_catalogue_dir}/cases_accessors.cpp
  ${_d5813_catalogue_dir}/cases_distance.cpp
  ${_d5813_catalogue_dir}/cases_events.cpp
  ${_d5813_catalogue_dir}/cases_exports.cpp
  ${_d5813_catalogue_dir}/cases_frame.cpp
  ${_d5813_catalogue_dir}/cases_graphs.cpp
  ${_d5813_catalogue_dir}/host.cpp
  ${_d5813_catalogue_dir}/library.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/guarded_memory.cpp
)
target_include_directories(d5813_catalogue PUBLIC ${PROJECT_SOURCE_DIR}/tests
                                                  ${_d5813_catalogue_generated})
target_link_libraries(d5813_catalogue PRIVATE d5813_warnings PUBLIC ${CMAKE_DL_LIBS})
