# Menus of the real program on a private Xvfb: the bar, pull-downs opened by
# xdotool and a palette pop-up, each against its reference image.
find_package(X11 REQUIRED)
add_executable(menu_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/menu_xvfb/menu_xvfb_test.cpp)
set_target_properties(menu_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(menu_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(menu_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(menu_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(menu_xvfb_tests Kestrune KxMakeImage)
gtest_discover_tests(menu_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
