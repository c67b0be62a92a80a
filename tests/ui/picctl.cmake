# The picture, slider and thermometer controls in the program on a private
# Xvfb against the headless store.
find_package(X11 REQUIRED)
add_executable(KxPicStore ${CMAKE_CURRENT_LIST_DIR}/picctl_xvfb/pic_store.cpp)
target_link_libraries(KxPicStore PRIVATE kcore platform)
set_target_properties(KxPicStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(pic_xvfb_tests ${CMAKE_CURRENT_LIST_DIR}/picctl_xvfb/pic_xvfb_test.cpp)
set_target_properties(pic_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(pic_xvfb_tests PRIVATE kcore platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES} pthread)
target_include_directories(pic_xvfb_tests PRIVATE ${X11_INCLUDE_DIR})
target_compile_definitions(pic_xvfb_tests PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}"
  KX_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/tests")
add_dependencies(pic_xvfb_tests Kestrune KxPicStore KxMakeImage)
gtest_discover_tests(pic_xvfb_tests DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 90)
