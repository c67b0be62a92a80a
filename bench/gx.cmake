# The drawing-layer benchmark and the arc polyline benchmark compare with
# cairo in the same run; without cairo they are not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_GX_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
foreach(b bench_gx_plot bench_arc_polyline)
  if(KX_GX_CAIRO_FOUND)
    target_link_libraries(${b} PRIVATE PkgConfig::KX_GX_CAIRO)
  else()
    set_target_properties(${b} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endforeach()
