# Test scripts written in FE: one ctest test per script, each run by the
# script runner in a fresh interpreter.
add_executable(fe_script_runner ${CMAKE_CURRENT_LIST_DIR}/runner/main.cpp ${CMAKE_CURRENT_LIST_DIR}/runner/probe.cpp)
set_target_properties(fe_script_runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(fe_script_runner PRIVATE kcore platform)
add_dependencies(fe_tests fe_script_runner)

file(GLOB _fe_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.fe)
foreach(_script ${_fe_scripts})
  get_filename_component(_stem ${_script} NAME_WE)
  add_test(NAME fe_script.${_stem} COMMAND fe_script_runner ${_script})
  set_tests_properties(fe_script.${_stem} PROPERTIES TIMEOUT 60 ENVIRONMENT "PLATFORM_BACKEND=headless")
endforeach()
