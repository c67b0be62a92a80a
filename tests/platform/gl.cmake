# OpenGL contexts headless (EGL on Mesa's surfaceless platform) and under a
# private Xvfb (GLX): their own programs, which link GL and GLU as the
# program's shaded view does. The software driver is pinned; Mesa's own
# allocations that outlive the process are named in gl/mesa_lsan.supp.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX EGL)
set(KX_GL_TEST_ENV "LIBGL_ALWAYS_SOFTWARE=1" "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/gl/mesa_lsan.supp")

file(GLOB _gl_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gl/*.cpp)
add_executable(platform_gl_tests ${_gl_src})
set_target_properties(platform_gl_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(platform_gl_tests PRIVATE platform OpenGL::GL OpenGL::GLU GTest::gtest GTest::gtest_main
  kx_test_paths)
add_dependencies(platform_gl_tests FilePickerHost)
gtest_discover_tests(platform_gl_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "PLATFORM_BACKEND=headless;${KX_GL_TEST_ENV}"
  ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${KX_TEST_TMPDIR}")

file(GLOB _x11_gl_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/x11_gl/*.cpp)
add_executable(x11_gl_tests ${_x11_gl_src})
set_target_properties(x11_gl_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(x11_gl_tests PRIVATE kx_testkit platform OpenGL::GL OpenGL::GLU GTest::gtest GTest::gtest_main)
add_test(NAME X11Gl COMMAND x11_gl_tests)
set_tests_properties(X11Gl PROPERTIES TIMEOUT 90 LABELS display ENVIRONMENT "${KX_GL_TEST_ENV}"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
