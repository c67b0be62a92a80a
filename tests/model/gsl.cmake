# GSL's special functions give the length tests their reference values; the
# program itself does not use GSL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_GSL REQUIRED IMPORTED_TARGET gsl)
target_link_libraries(model_tests PRIVATE PkgConfig::KX_GSL)
