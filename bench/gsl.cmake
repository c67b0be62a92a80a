# The curve-kernel benchmark compares with GSL's elliptic integral; GSL is
# used by this benchmark only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_GSL REQUIRED IMPORTED_TARGET gsl)
target_link_libraries(bench_isect_bench PRIVATE PkgConfig::KX_GSL)
