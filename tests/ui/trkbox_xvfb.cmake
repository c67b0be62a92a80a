# The rubber-band box on a private Xvfb, dragged by xdotool.
find_package(X11 REQUIRED)
add_executable(trkbox_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/trkbox_xvfb/trkbox_xvfb_test.cpp)
set_target_properties(trkbox_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(trkbox_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  pthread)
target_include_directories(trkbox_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(trkbox_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
gtest_discover_tests(trkbox_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
