# Printing on a private Xvfb: the program's print dialog and its "Printing"
# dialog on screen, Return in the dialog printing the pages.
find_package(X11 REQUIRED)
add_executable(print_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/print_xvfb/print_xvfb_test.cpp)
set_target_properties(print_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(print_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(print_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(print_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(print_xvfb_tests Kestrune KxMakeImage)
gtest_discover_tests(print_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
