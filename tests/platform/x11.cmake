# Tests on a real X server live in their own program, run with the X11
# backend as one ctest entry so that the suite starts one Xvfb, not one per
# case (starting the server is most of the cost on a busy machine).
find_package(X11 REQUIRED)
file(GLOB _x11_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/x11_display/*.cpp)
add_executable(x11_display_tests ${_x11_src})
set_target_properties(x11_display_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_display_tests PRIVATE platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread kx_test_paths)
target_include_directories(x11_display_tests PRIVATE ${X11_INCLUDE_DIR})
add_test(NAME X11Display COMMAND x11_display_tests)
# Skipped only when the developer allows a missing Xvfb (tests/required_tool.h).
set_tests_properties(X11Display PROPERTIES TIMEOUT 60 ENVIRONMENT "PLATFORM_BACKEND=x11"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# A program whose first call is a message box (the backend is chosen then).
add_executable(EarlyBox ${CMAKE_CURRENT_LIST_DIR}/early_box/early_box.cpp)
target_include_directories(EarlyBox PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(EarlyBox PRIVATE platform)
set_target_properties(EarlyBox PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(x11_display_tests EarlyBox)
