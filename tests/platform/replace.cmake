# Atomic replacement, checked at every file call the layer makes: the test
# program stands in front of the C library's file calls, so it has a program
# of its own.
add_executable(file_replace_tests ${CMAKE_CURRENT_LIST_DIR}/file_replace/file_replace_test.cpp)
set_target_properties(file_replace_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(file_replace_tests PRIVATE platform GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS} pthread)
target_include_directories(file_replace_tests PRIVATE ${CMAKE_SOURCE_DIR})
gtest_discover_tests(file_replace_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60 ENVIRONMENT "PLATFORM_BACKEND=headless")
