# The GL context benchmark draws with GL and GLU itself.
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(bench_wgl PRIVATE OpenGL::GL OpenGL::GLU)
