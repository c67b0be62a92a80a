# The PostScript-compatible subset checked against Ghostscript: one ctest test
# per snippet file in gs/; without gs each fails (or is skipped when the
# developer allows it, tests/required_tool.h).
add_executable(fe_gscompare ${CMAKE_CURRENT_LIST_DIR}/gs/compare.cpp)
set_target_properties(fe_gscompare PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(fe_gscompare PRIVATE kcore platform)
add_dependencies(fe_tests fe_gscompare)

file(GLOB _gs_snippets CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gs/*.ps)
foreach(_snippet ${_gs_snippets})
  get_filename_component(_stem ${_snippet} NAME_WE)
  add_test(NAME fe_gscompare.${_stem}
           COMMAND fe_gscompare ${_snippet} ${CMAKE_CURRENT_LIST_DIR}/gs/DIFFERENCES.md)
  set_tests_properties(fe_gscompare.${_stem} PROPERTIES
    TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "PLATFORM_BACKEND=headless")
endforeach()
# Random programs from a fixed seed; any other seed and count on the command
# line: fe_gscompare --random SEED COUNT DIFFERENCES.md
add_test(NAME fe_gscompare.random
         COMMAND fe_gscompare --random 1 5000 ${CMAKE_CURRENT_LIST_DIR}/gs/DIFFERENCES.md)
set_tests_properties(fe_gscompare.random PROPERTIES
  TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "PLATFORM_BACKEND=headless")
