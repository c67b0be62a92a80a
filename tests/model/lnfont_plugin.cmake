# The plain-C dash-engine and pen plug-in, built by gcc; the test program
# offers it the program's plug-in symbols (style_plugin.cmake links them).
set(_kx_lnfont_plugin ${CMAKE_BINARY_DIR}/tests/kx_lnfont_plugin.so)
add_custom_command(OUTPUT ${_kx_lnfont_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_lnfont_plugin} ${CMAKE_CURRENT_LIST_DIR}/lnfont_plugin/kx_lnfont_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lnfont_plugin/kx_lnfont_plugin.c ${CMAKE_SOURCE_DIR}/model/lnfontc.h
          ${CMAKE_SOURCE_DIR}/model/penc.h
  COMMENT "Building the C line-font plug-in with gcc")
add_custom_target(KxLnfontPlugin DEPENDS ${_kx_lnfont_plugin})
add_dependencies(model_tests KxLnfontPlugin)
