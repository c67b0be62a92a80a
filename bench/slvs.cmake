# The constraint solver benchmark compares with libslvs, a Newton-iteration
# solver (scripts/deps.sh installs it), linked into this benchmark only.
find_path(KX_SLVS_INCLUDE slvs.h REQUIRED)
find_library(KX_SLVS_LIB slvs REQUIRED)
target_include_directories(bench_parslvs_bench SYSTEM PRIVATE ${KX_SLVS_INCLUDE})
target_link_libraries(bench_parslvs_bench PRIVATE ${KX_SLVS_LIB})
