# The text layout benchmark compares with Pango in the same run; Pango is
# used by this benchmark only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
target_link_libraries(bench_txlayout_bench PRIVATE PkgConfig::KX_PANGOCAIRO)
# Pango's flags turn thread support on, which the benchmarks' shared
# precompiled header was made without.
set_target_properties(bench_txlayout_bench PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
