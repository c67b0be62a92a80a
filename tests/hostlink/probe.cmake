# A plug-in built from the shared frame header alone (no program library),
# loaded by "aLoadDLL" into the real program run from its text sources.
add_library(XformProbe MODULE ${CMAKE_CURRENT_LIST_DIR}/probe/xform_probe.cpp)
target_include_directories(XformProbe PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(XformProbe PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME Hostlink.PluginWorksTheProgramsFrames
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/probe/run_probe.sh ${KX_PROGRAM_DIR} $<TARGET_FILE:Kestrune>
          ${CMAKE_BINARY_DIR}/hostlink-probe $<TARGET_FILE:XformProbe>)
set_tests_properties(Hostlink.PluginWorksTheProgramsFrames PROPERTIES TIMEOUT 60)
add_dependencies(hostlink_tests XformProbe Kestrune kx_fe_sources)
