# The tests' own control class, for the dialog tests.
target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)

# A dialog of test controls on a private Xvfb against the headless store.
find_package(X11 REQUIRED)
add_executable(KxDialogStore ${CMAKE_CURRENT_LIST_DIR}/dialog_xvfb/dialog_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)
target_link_libraries(KxDialogStore PRIVATE kcore platform)
set_target_properties(KxDialogStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(dialog_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_xvfb/dialog_xvfb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)
set_target_properties(dialog_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(dialog_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(dialog_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(dialog_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(dialog_xvfb_tests Kestrune KxDialogStore KxMakeImage)
gtest_discover_tests(dialog_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
