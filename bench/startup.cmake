# The display starts watch a private X server's windows.
target_link_libraries(bench_startup PRIVATE X11)
# The first interface's start-up script, beside which the shipped one is timed.
target_compile_definitions(bench_startup PRIVATE KX_STARTUP_FIRST="${CMAKE_CURRENT_SOURCE_DIR}/startup_first")
