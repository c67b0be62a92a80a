# The plain-C measuring plug-in; FreeType reads the reference advances.
kx_c_test_plugin(text_tests KxFontPlugin font_plugin/kx_font_plugin.c text/fontc.h font)
find_package(Freetype REQUIRED)
target_link_libraries(text_tests PRIVATE Freetype::Freetype)
