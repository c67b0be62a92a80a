# The text layout benchmark compares with Pango in the same run; Pango is
# used by this benchmark only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
target_link_libraries(bench_txlayout_bench PRIVATE PkgConfig::KX_PANGOCAIRO)
target_compile_definitions(bench_txlayout_bench PRIVATE KX_PROGRAM_DIR="${KX_PROGRAM_DIR}")
