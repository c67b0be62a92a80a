# A dialog with a list box and two edit fields on a private Xvfb: in this
# process, and in the program against the headless store.
find_package(X11 REQUIRED)
add_executable(KxListsStore ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_store.cpp)
target_link_libraries(KxListsStore PRIVATE kcore platform)
set_target_properties(KxListsStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(lists_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_xvfb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_program_test.cpp)
set_target_properties(lists_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(lists_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(lists_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(lists_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(lists_xvfb_tests Kestrune KxListsStore KxMakeImage)
gtest_discover_tests(lists_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
