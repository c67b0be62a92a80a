# The pinned font configuration goes beside libplatform.so, where the layer
# looks for it when FONTCONFIG_FILE is not set, so every test draws with the
# same faces.
configure_file(${CMAKE_SOURCE_DIR}/platform/fonts/fonts.conf ${KX_PROGRAM_DIR}/fonts/fonts.conf COPYONLY)

# The font tests check the layer against FreeType itself.
find_package(Freetype REQUIRED)
target_link_libraries(platform_tests PRIVATE Freetype::Freetype)
