# Two sample plug-ins that see the program only through Hostlink.so (one in
# plain C, one in C++), found beside them as the shipped plug-ins find it.
# The test starts each edition from a linked copy of the program folder and
# loads both there with "aLoadDLL".
foreach(sample sample_c.c sample_cpp.cpp)
  get_filename_component(_name ${sample} NAME_WE)
  set(_t Hostlink_${_name})
  add_library(${_t} MODULE ${CMAKE_CURRENT_LIST_DIR}/sample/${sample})
  target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${_t} PRIVATE Hostlink_standart)
  target_link_options(${_t} PRIVATE -Wl,--no-undefined)
  set_target_properties(${_t} PROPERTIES PREFIX "" OUTPUT_NAME ${_name} SUFFIX ".so" C_STANDARD 11
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/hostlink-samples
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  add_dependencies(hostlink_tests ${_t})
endforeach()
# The library lists no type records: a plug-in is built without the
# sanitizer's dynamic-type checks, which would need them.
target_compile_options(Hostlink_sample_cpp PRIVATE -fno-sanitize=vptr)
# The out-of-memory abandon passes through a C plug-in's frames.
target_compile_options(Hostlink_sample_c PRIVATE -fexceptions)
foreach(edition Kestrune KestruneCustom)
  add_test(NAME Hostlink.SamplePluginsIn${edition}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/sample/run_samples.sh ${KX_PROGRAM_DIR} ${edition}
            ${CMAKE_BINARY_DIR}/hostlink-samples-${edition}
            $<TARGET_FILE:Hostlink_sample_c> $<TARGET_FILE:Hostlink_sample_cpp>)
  set_tests_properties(Hostlink.SamplePluginsIn${edition} PROPERTIES TIMEOUT 90)
endforeach()
add_dependencies(hostlink_tests Kestrune KestruneCustom kx_fe_sources)
