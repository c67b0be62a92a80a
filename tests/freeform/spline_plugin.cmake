# The plain-C spline plug-in, built by gcc against the exported header; the
# test program offers it the program's plug-in symbols.
set(_kx_spline_plugin ${CMAKE_BINARY_DIR}/tests/kx_spline_plugin.so)
add_custom_command(OUTPUT ${_kx_spline_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_spline_plugin} ${CMAKE_CURRENT_LIST_DIR}/spline_plugin/kx_spline_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/spline_plugin/kx_spline_plugin.c ${CMAKE_SOURCE_DIR}/freeform/splinec.h
  COMMENT "Building the C spline plug-in with gcc")
add_custom_target(KxSplinePlugin DEPENDS ${_kx_spline_plugin})
add_dependencies(freeform_tests KxSplinePlugin)
target_link_options(freeform_tests PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list)
target_link_libraries(freeform_tests PRIVATE dl)
