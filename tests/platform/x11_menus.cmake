# Menus, frames and the screen on a real X server: one test program with its
# own Xvfb, and a probe it starts on Xvfbs of other sizes (the layer connects
# to one display per process).
find_package(X11 REQUIRED)
add_executable(x11_menu_tests ${CMAKE_CURRENT_LIST_DIR}/x11_menus/x11_menu_test.cpp)
set_target_properties(x11_menu_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_menu_tests PRIVATE platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(x11_menu_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(x11_menu_tests PRIVATE KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")

add_executable(KxScreenProbe ${CMAKE_CURRENT_LIST_DIR}/x11_menus/screen_probe.cpp)
set_target_properties(KxScreenProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(KxScreenProbe PRIVATE platform ${X11_LIBRARIES})
target_include_directories(KxScreenProbe PRIVATE ${X11_INCLUDE_DIR})
add_dependencies(x11_menu_tests KxScreenProbe)

add_test(NAME X11Menus COMMAND x11_menu_tests)
# Skipped only when the developer allows a missing Xvfb (tests/required_tool.h).
set_tests_properties(X11Menus PROPERTIES TIMEOUT 90 ENVIRONMENT "PLATFORM_BACKEND=x11"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
