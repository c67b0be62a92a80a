# The ellipse linearisation benchmark compares with cairo in the same run;
# without cairo it is not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_ELLIPSE_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
if(KX_ELLIPSE_CAIRO_FOUND)
  target_link_libraries(bench_ellipse_linearize PRIVATE PkgConfig::KX_ELLIPSE_CAIRO)
else()
  set_target_properties(bench_ellipse_linearize PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
