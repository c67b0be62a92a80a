# The Custom edition's shaded view and OpenGL answers, drawn headless by
# Mesa's software driver (EGL, surfaceless) as the layer's own GL tests draw:
# a program of its own, linking what only KestruneCustom links.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
file(GLOB _custom_gl_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gl/*.cpp)
add_executable(custom_gl_tests ${_custom_gl_src})
set_target_properties(custom_gl_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(custom_gl_tests PRIVATE kx_custom kcore platform OpenGL::GL OpenGL::GLU GTest::gtest
  GTest::gtest_main kx_test_paths)
kx_test_precompiled_headers(custom_gl_tests)
gtest_discover_tests(custom_gl_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT
    "PLATFORM_BACKEND=headless;LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/gl/mesa_lsan.supp"
  ENVIRONMENT_MODIFICATION "TEST_TMPDIR=set:${KX_TEST_TMPDIR}")

# The same drawing through GLX into a real window on a private Xvfb: its own
# program too, as the layer's GLX test is, since the display tests' program
# links neither GL nor the Custom edition.
file(GLOB _custom_xvfb_src CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/xvfb/*.cpp)
add_executable(custom_xvfb_tests ${_custom_xvfb_src})
set_target_properties(custom_xvfb_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(custom_xvfb_tests PRIVATE kx_testkit kx_custom kcore platform OpenGL::GL OpenGL::GLU
  GTest::gtest GTest::gtest_main)
add_test(NAME CustomShadedXvfb COMMAND custom_xvfb_tests)
set_tests_properties(CustomShadedXvfb PROPERTIES TIMEOUT 90 LABELS display
  ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/gl/mesa_lsan.supp"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# KestruneCustom itself on a private Xvfb, shading a document's view as the
# same steps do headless. The display tests' program links neither GL nor
# the Custom edition: it only starts KestruneCustom, and the IGES reader
# plug-in through which the program takes the scene.
kx_display_test(program_xvfb TIMEOUT 180 DEPENDS KestruneCustom IgesImport)
