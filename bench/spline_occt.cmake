# The spline and surface benchmark compares with OpenCASCADE (scripts/deps.sh
# installs it), linked into this benchmark only. The library was built
# without the sanitizers; in the sanitized build the benchmark is also made
# a program over the instrumented core, whose cross-checks run as a test.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade REQUIRED)
set(_occt TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)
target_include_directories(bench_spline_occt SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
if(KX_SANITIZE)
  target_compile_definitions(bench_spline_occt PRIVATE KX_BENCH_SANITIZED)
  add_executable(bench_spline_occt_check $<TARGET_OBJECTS:bench_spline_occt>)
  target_link_libraries(bench_spline_occt_check PRIVATE kcore platform benchmark::benchmark ${_occt})
  set_target_properties(bench_spline_occt_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_test(NAME SplineOcct.CrossChecks COMMAND bench_spline_occt_check --check-only)
  set_tests_properties(SplineOcct.CrossChecks PROPERTIES TIMEOUT 600)
else()
  target_link_libraries(bench_spline_occt PRIVATE ${_occt})
endif()
