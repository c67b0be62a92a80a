# The rasteriser benchmark compares with cairo in the same run; cairo is used
# by this benchmark only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(bench_gdi_raster PRIVATE PkgConfig::KX_CAIRO)
