# The clipboard against another X client (xclip) on a private Xvfb: its own
# program and ctest entry, with its own server.
find_package(X11 REQUIRED)
add_executable(x11_clipboard_tests ${CMAKE_CURRENT_LIST_DIR}/x11_clipboard/x11_clipboard_test.cpp)
set_target_properties(x11_clipboard_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_clipboard_tests PRIVATE platform GTest::gtest GTest::gtest_main ${X11_LIBRARIES} pthread)
target_include_directories(x11_clipboard_tests PRIVATE ${X11_INCLUDE_DIR})
add_test(NAME X11Clipboard COMMAND x11_clipboard_tests)
set_tests_properties(X11Clipboard PROPERTIES TIMEOUT 90 ENVIRONMENT "PLATFORM_BACKEND=x11")
