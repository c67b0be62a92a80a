# Window records on a private Xvfb: the real program's dialog against the
# headless store, clicks into a document window beside a dialog, and the
# small-caption tool window driven by xdotool.
find_package(X11 REQUIRED)
add_executable(KxWindProbeStore ${CMAKE_CURRENT_LIST_DIR}/wind_xvfb/probe_store.cpp)
target_link_libraries(KxWindProbeStore PRIVATE kcore platform)
set_target_properties(KxWindProbeStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(wind_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/wind_xvfb/wind_xvfb_test.cpp)
set_target_properties(wind_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(wind_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(wind_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(wind_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}" KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(wind_xvfb_tests Kestrune KxWindProbeStore KxMakeImage)
gtest_discover_tests(wind_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
