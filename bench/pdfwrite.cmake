# The PDF writer benchmark compares with cairo's PDF surface in the same run;
# without cairo it is not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_PDFWRITE_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
if(KX_PDFWRITE_CAIRO_FOUND)
  target_link_libraries(bench_pdfwrite_bench PRIVATE PkgConfig::KX_PDFWRITE_CAIRO)
else()
  set_target_properties(bench_pdfwrite_bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
