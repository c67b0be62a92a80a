# A plain-C test plug-in beside the test program; the program it is loaded
# into supplies xlateLoad.
add_library(KxTestXlate MODULE ${CMAKE_CURRENT_LIST_DIR}/xlate_helpers/kx_test_xlate.c)
target_include_directories(KxTestXlate PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(KxTestXlate PROPERTIES PREFIX "" SUFFIX ".so" C_STANDARD 11
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(exchange_tests KxTestXlate Kestrune kx_fe_sources kx_scripts_start_image)
# An outside import filter for "aMetaFilter", resolved against the program
# that loads it.
add_library(KxFakeFilter MODULE ${CMAKE_CURRENT_LIST_DIR}/xlate_helpers/kx_fake_filter.cpp)
target_include_directories(KxFakeFilter PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(KxFakeFilter PROPERTIES PREFIX "" SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(exchange_tests KxFakeFilter)
