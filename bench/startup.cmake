# The display starts watch a private X server's windows.
target_link_libraries(bench_startup PRIVATE X11)
