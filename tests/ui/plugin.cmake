# The test plug-in, beside the test program (the program folder of a test is
# its own folder).
add_library(KxCountingPlugin MODULE ${CMAKE_CURRENT_LIST_DIR}/plugin_helpers/kx_counting_plugin.cpp)
target_link_libraries(KxCountingPlugin PRIVATE platform)
set_target_properties(KxCountingPlugin PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(ui_tests KxCountingPlugin)
