# The plain-C colour and layer plug-in, built by gcc against the exported
# headers; the test program offers it the program's plug-in symbols.
set(_kx_colour_plugin ${CMAKE_BINARY_DIR}/tests/kx_colour_plugin.so)
add_custom_command(OUTPUT ${_kx_colour_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_colour_plugin} ${CMAKE_CURRENT_LIST_DIR}/colour_plugin/kx_colour_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/colour_plugin/kx_colour_plugin.c ${CMAKE_SOURCE_DIR}/model/ctabc.h
          ${CMAKE_SOURCE_DIR}/model/layerc.h
  COMMENT "Building the C colour plug-in with gcc")
add_custom_target(KxColourPlugin DEPENDS ${_kx_colour_plugin})
add_dependencies(model_tests KxColourPlugin)
