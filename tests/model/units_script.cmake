# Test scripts of the units and expression modules, run by the FE script
# runner with those modules started.
file(GLOB _units_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.fe)
foreach(_script ${_units_scripts})
  get_filename_component(_stem ${_script} NAME_WE)
  add_test(NAME model_script.${_stem} COMMAND fe_script_runner --units ${_script})
  set_tests_properties(model_script.${_stem} PROPERTIES TIMEOUT 60 ENVIRONMENT "PLATFORM_BACKEND=headless")
endforeach()
