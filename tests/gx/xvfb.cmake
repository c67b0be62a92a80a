# The drawing layer on a private Xvfb: one program, one server for its cases.
find_package(X11 REQUIRED)
add_executable(gx_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/gx_xvfb/gx_xvfb_test.cpp)
set_target_properties(gx_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(gx_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(gx_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
add_test(NAME GxXvfb COMMAND gx_xvfb_tests)
set_tests_properties(GxXvfb PROPERTIES TIMEOUT 60 ENVIRONMENT "PLATFORM_BACKEND=x11")
