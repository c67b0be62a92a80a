# The thumbnailer's reader and its program: KestrunePreview is started by
# the program tests, the desktop files are read from where the build put
# them.
target_link_libraries(preview_tests PRIVATE kpreview)
add_dependencies(preview_tests KestrunePreview)
target_compile_definitions(preview_tests PRIVATE KX_PREVIEW_THUMBNAILER="${KX_PREVIEW_THUMBNAILER}")
