# The plain-C drawing plug-in, built by gcc; the view tests offer it the
# program's plug-in symbols.
set(_kx_draw_plugin ${CMAKE_BINARY_DIR}/tests/kx_draw_plugin.so)
add_custom_command(OUTPUT ${_kx_draw_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_draw_plugin} ${CMAKE_CURRENT_LIST_DIR}/draw_plugin/kx_draw_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/draw_plugin/kx_draw_plugin.c ${CMAKE_SOURCE_DIR}/view/vwdrawc.h
  COMMENT "Building the C drawing plug-in with gcc")
add_custom_target(KxDrawPlugin DEPENDS ${_kx_draw_plugin})
add_dependencies(view_tests KxDrawPlugin)
target_link_options(view_tests PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list)
target_link_libraries(view_tests PRIVATE dl)
