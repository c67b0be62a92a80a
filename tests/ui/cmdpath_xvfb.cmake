# The command path in the real program on a private Xvfb: key texts against
# the headless reference, a command key by xdotool and the close box.
find_package(X11 REQUIRED)
add_executable(cmdpath_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/cmdpath_xvfb/cmdpath_xvfb_test.cpp)
set_target_properties(cmdpath_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(cmdpath_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(cmdpath_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(cmdpath_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(cmdpath_xvfb_tests Kestrune KxMakeImage)
gtest_discover_tests(cmdpath_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
