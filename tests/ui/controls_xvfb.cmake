# The real program's dialog of check box, static text and buttons on a
# private Xvfb, against the headless store.
find_package(X11 REQUIRED)
add_executable(KxControlsStore ${CMAKE_CURRENT_LIST_DIR}/controls_xvfb/controls_store.cpp)
target_link_libraries(KxControlsStore PRIVATE kcore platform)
set_target_properties(KxControlsStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(controls_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/controls_xvfb/controls_xvfb_test.cpp)
set_target_properties(controls_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(controls_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  pthread)
target_include_directories(controls_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(controls_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(controls_xvfb_tests Kestrune KxControlsStore KxMakeImage)
gtest_discover_tests(controls_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
