# The font tests check the layer against FreeType itself.
find_package(Freetype REQUIRED)
target_link_libraries(platform_tests PRIVATE Freetype::Freetype)
