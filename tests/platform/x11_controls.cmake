# The controls on a private Xvfb: typing with xdotool, the clipboard with
# xclip, scroll-bar tracking with XTest, and the screen against the store.
find_package(X11 REQUIRED)
add_executable(x11_control_tests ${CMAKE_CURRENT_LIST_DIR}/x11_controls/x11_control_test.cpp)
set_target_properties(x11_control_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_control_tests PRIVATE platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(x11_control_tests PRIVATE ${X11_INCLUDE_DIR})
add_test(NAME X11Controls COMMAND x11_control_tests)
# Skipped only when the developer allows a missing tool (tests/required_tool.h).
set_tests_properties(X11Controls PROPERTIES TIMEOUT 90 ENVIRONMENT "PLATFORM_BACKEND=x11"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
