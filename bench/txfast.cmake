# The fast-path benchmark compares with Pango in the same run.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
target_link_libraries(bench_txfast_bench PRIVATE PkgConfig::KX_PANGOCAIRO)
# Pango's flags turn thread support on, which the benchmarks' shared
# precompiled header was made without.
set_target_properties(bench_txfast_bench PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
