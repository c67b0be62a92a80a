# GSL's LU solve is the reference the frame mapping is compared with; the
# program itself does not use GSL.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_GSL REQUIRED IMPORTED_TARGET gsl)
target_link_libraries(hostlink_tests PRIVATE PkgConfig::KX_GSL)
