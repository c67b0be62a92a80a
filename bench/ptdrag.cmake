# The drag-step benchmark compares with cairo in the same run; without cairo
# it is not built.
if(KX_GX_CAIRO_FOUND)
  target_link_libraries(bench_ptdrag_bench PRIVATE PkgConfig::KX_GX_CAIRO)
else()
  set_target_properties(bench_ptdrag_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
