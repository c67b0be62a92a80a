# The splash and a script-made cursor on a private Xvfb: the real program's
# splash against the headless store, a click removing it, and the cursor the
# X server shows.
find_package(X11 REQUIRED)
add_executable(KxSplashStore ${CMAKE_CURRENT_LIST_DIR}/splash_xvfb/splash_store.cpp)
target_link_libraries(KxSplashStore PRIVATE kcore platform)
set_target_properties(KxSplashStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(splash_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/splash_xvfb/splash_xvfb_test.cpp)
set_target_properties(splash_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(splash_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_Xfixes_LIB} pthread)
target_include_directories(splash_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(splash_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(splash_xvfb_tests Kestrune KxSplashStore KxMakeImage)
gtest_discover_tests(splash_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
