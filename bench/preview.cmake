# The thumbnailer's benchmark takes its reader, a library outside the core.
target_link_libraries(bench_preview_bench PRIVATE kpreview)
