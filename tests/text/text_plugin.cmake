# The plain-C plug-in that makes a text through the attribute lists.
kx_c_test_plugin(text_tests KxTextPlugin text_plugin/kx_text_plugin.c text/txapic.h text)
# The record it hands the test is its own header's.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tests/kx_text_plugin.so APPEND
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/text_plugin/kx_text_plugin.h)
