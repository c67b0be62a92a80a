# The PDF export's benchmark compares with cairo's PDF surface in the same
# run; without cairo it is not built.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KX_PDF_CAIRO QUIET IMPORTED_TARGET cairo)
endif()
if(KX_PDF_CAIRO_FOUND)
  target_link_libraries(bench_pdf_export PRIVATE PkgConfig::KX_PDF_CAIRO)
else()
  set_target_properties(bench_pdf_export PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()
