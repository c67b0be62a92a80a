# Windows under a real window manager (openbox) on a private Xvfb: one
# program, one server and one window manager for the suite.
file(GLOB _x11_wm_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/x11_wm/*.cpp)
add_executable(x11_wm_tests ${_x11_wm_src})
set_target_properties(x11_wm_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_wm_tests PRIVATE kx_testkit platform GTest::gtest GTest::gtest_main)
add_test(NAME X11WindowManager COMMAND x11_wm_tests)
set_tests_properties(X11WindowManager PROPERTIES TIMEOUT 120 LABELS display ENVIRONMENT "PLATFORM_BACKEND=x11"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
