# The plug-in half of the call benchmark, linked against the standard
# edition's Hostlink.so; the benchmark exports vectDot3 as the program does.
add_library(bench_hostlink_dots MODULE ${CMAKE_CURRENT_SOURCE_DIR}/hostlink_call/dots.c)
target_include_directories(bench_hostlink_dots PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_hostlink_dots PRIVATE Hostlink_standart)
target_link_options(bench_hostlink_dots PRIVATE -Wl,--no-undefined)
set_target_properties(bench_hostlink_dots PROPERTIES PREFIX "" SUFFIX ".so" C_STANDARD 11
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_hostlink_call bench_hostlink_dots)
if(NOT KX_SANITIZE)
  target_link_options(bench_hostlink_call PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list
    -Wl,--undefined=vectDot3)
  target_link_libraries(bench_hostlink_call PRIVATE ${CMAKE_DL_LIBS})
endif()
