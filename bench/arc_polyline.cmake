# The arc polyline benchmark compares with cairo's flattened arcs in the same
# run; without cairo it is not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_ARC_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
if(KX_ARC_CAIRO_FOUND)
  target_link_libraries(bench_arc_polyline PRIVATE PkgConfig::KX_ARC_CAIRO)
else()
  set_target_properties(bench_arc_polyline PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
