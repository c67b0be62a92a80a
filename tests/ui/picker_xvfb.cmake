# The save dialog of the file-dialog program on a private Xvfb, typed into by xdotool.
find_package(X11 REQUIRED)
add_executable(picker_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/picker_xvfb/picker_xvfb_test.cpp)
set_target_properties(picker_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(picker_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES} pthread)
target_include_directories(picker_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(picker_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(picker_xvfb_tests FilePickerHost)
add_test(NAME PickerXvfb COMMAND picker_xvfb_tests)
set_tests_properties(PickerXvfb PROPERTIES TIMEOUT 90 ENVIRONMENT "PLATFORM_BACKEND=headless"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
