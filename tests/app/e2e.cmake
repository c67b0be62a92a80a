# The end-to-end start-up tests need the shipped image in the program folder.
add_dependencies(app_tests kx_feb)

# The real program on a private Xvfb: its frame is photographed and closed.
find_package(X11 REQUIRED)
add_executable(e2e_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_xvfb/e2e_xvfb_test.cpp)
set_target_properties(e2e_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(e2e_xvfb_tests PRIVATE GTest::gtest GTest::gtest_main ${X11_LIBRARIES} pthread)
target_include_directories(e2e_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(e2e_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}")
add_dependencies(e2e_xvfb_tests Kestrune kx_feb)
gtest_discover_tests(e2e_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
