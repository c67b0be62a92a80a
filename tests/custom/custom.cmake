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

# A plain-C plug-in built by gcc against the Custom edition's interface
# library (so it sees the program only through it), loaded with "aLoadDLL"
# into KestruneCustom headless, where it takes over the shaded drawing.
set(_glp_dir ${CMAKE_BINARY_DIR}/tests/custom-plugin)
set(_glp ${_glp_dir}/gl_plugin.so)
add_custom_command(OUTPUT ${_glp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_glp_dir}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -fexceptions -I${CMAKE_SOURCE_DIR}
          -o ${_glp} ${CMAKE_CURRENT_LIST_DIR}/plugin/gl_plugin.c ${KX_PROGRAM_DIR}/custom/Hostlink.so
          -lOpenGL -Wl,--no-undefined -Wl,-rpath,$ORIGIN
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/plugin/gl_plugin.c ${CMAKE_SOURCE_DIR}/hostlink/hostlink.h Hostlink_custom
  COMMENT "Building the C shaded-drawing plug-in with gcc"
  VERBATIM)
add_custom_target(custom_gl_plugin ALL DEPENDS ${_glp})
add_dependencies(custom_gl_plugin Hostlink_custom)
add_test(NAME CustomGlPlugin
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/plugin/run_gl_plugin.sh ${KX_PROGRAM_DIR} ${CMAKE_BINARY_DIR}/custom-gl-plugin ${_glp})
# The program under the sanitizers and software OpenGL draws a full-screen
# view twice: it takes two processors' share of a loaded machine.
set_tests_properties(CustomGlPlugin PROPERTIES TIMEOUT 90 PROCESSORS 2 ENVIRONMENT
  "LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/platform/gl/mesa_lsan.supp")

# KestruneCustom itself on a private Xvfb, shading a document's view as the
# same steps do headless. The display tests' program links neither GL nor
# the Custom edition: it only starts KestruneCustom, and the IGES reader
# plug-in through which the program takes the scene.
kx_display_test(program_xvfb TIMEOUT 180 DEPENDS KestruneCustom IgesImport)
