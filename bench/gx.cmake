# The drawing-layer benchmark compares with cairo in the same run; without
# cairo it is not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_GX_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
if(KX_GX_CAIRO_FOUND)
  target_link_libraries(bench_gx_plot PRIVATE PkgConfig::KX_GX_CAIRO)
else()
  set_target_properties(bench_gx_plot PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
