# The frame mapping is measured beside GSL's LU solve.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_GSL_FRAME REQUIRED IMPORTED_TARGET gsl)
target_link_libraries(bench_transform_bench PRIVATE PkgConfig::KX_GSL_FRAME)
