# A dialog with a combo box and a scroll box on a private Xvfb: the program
# driven by xdotool against the headless store.
find_package(X11 REQUIRED)
add_executable(KxComboStore ${CMAKE_CURRENT_LIST_DIR}/combo_xvfb/combo_store.cpp)
target_link_libraries(KxComboStore PRIVATE kcore platform)
set_target_properties(KxComboStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(combo_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/combo_xvfb/combo_program_test.cpp)
set_target_properties(combo_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(combo_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(combo_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(combo_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(combo_xvfb_tests Kestrune KxComboStore KxMakeImage)
gtest_discover_tests(combo_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
