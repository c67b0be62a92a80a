# A dialog on a private Xvfb worked by XTest: Tab through it, open the combo
# box by click and choose in its list window, Enter; the screen against the
# stores.
find_package(X11 REQUIRED)
add_executable(x11_dialog_tests ${CMAKE_CURRENT_LIST_DIR}/x11_dialogs/x11_dialog_test.cpp)
set_target_properties(x11_dialog_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_dialog_tests PRIVATE platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES}
  ${X11_XTest_LIB} pthread)
target_include_directories(x11_dialog_tests PRIVATE ${X11_INCLUDE_DIR})
add_test(NAME X11Dialogs COMMAND x11_dialog_tests)
# Skipped only when the developer allows a missing tool (tests/required_tool.h).
set_tests_properties(X11Dialogs PROPERTIES TIMEOUT 90 ENVIRONMENT "PLATFORM_BACKEND=x11"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
