# The shaded-view benchmark draws through the Custom edition's module, and
# its bare comparison with GL and GLU.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(bench_shaded_view PRIVATE kx_custom OpenGL::GL OpenGL::GLU)
