# The plain-C style plug-in, built by gcc; the test program offers it the
# program's plug-in symbols.
set(_kx_style_plugin ${CMAKE_BINARY_DIR}/tests/kx_style_plugin.so)
add_custom_command(OUTPUT ${_kx_style_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_style_plugin} ${CMAKE_CURRENT_LIST_DIR}/style_plugin/kx_style_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/style_plugin/kx_style_plugin.c ${CMAKE_SOURCE_DIR}/model/stylec.h
  COMMENT "Building the C style plug-in with gcc")
add_custom_target(KxStylePlugin DEPENDS ${_kx_style_plugin})
add_dependencies(model_tests KxStylePlugin)
target_link_options(model_tests PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list)
target_link_libraries(model_tests PRIVATE dl)
