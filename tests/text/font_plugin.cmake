# The plain-C measuring plug-in, built by gcc; the test program offers it the
# program's plug-in symbols. FreeType reads the reference advances.
set(_kx_font_plugin ${CMAKE_BINARY_DIR}/tests/kx_font_plugin.so)
add_custom_command(OUTPUT ${_kx_font_plugin}
  COMMAND gcc -std=c11 -Wall -Wextra -Werror -shared -fPIC -I${CMAKE_SOURCE_DIR}
          -o ${_kx_font_plugin} ${CMAKE_CURRENT_LIST_DIR}/font_plugin/kx_font_plugin.c -ldl
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/font_plugin/kx_font_plugin.c ${CMAKE_SOURCE_DIR}/text/fontc.h
  COMMENT "Building the C font plug-in with gcc")
add_custom_target(KxFontPlugin DEPENDS ${_kx_font_plugin})
add_dependencies(text_tests KxFontPlugin)
target_link_options(text_tests PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/main/exports.list)
find_package(Freetype REQUIRED)
target_link_libraries(text_tests PRIVATE dl Freetype::Freetype)
