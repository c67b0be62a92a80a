# The hatch clipping benchmark compares with GEOS in the same run; without
# GEOS it is not built.
find_library(KX_BENCH_GEOS_C geos_c)
if(KX_BENCH_GEOS_C)
  target_link_libraries(bench_clip_bench PRIVATE ${KX_BENCH_GEOS_C})
else()
  set_target_properties(bench_clip_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
