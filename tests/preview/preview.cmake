# The thumbnailer's reader and its program: KestrunePreview is started by
# the program tests, the desktop files are read from where the build put
# them.
target_link_libraries(preview_tests PRIVATE kpreview)
add_dependencies(preview_tests KestrunePreview)

# A document the real program saved without a display, made a thumbnail.
add_test(NAME Program.ThumbnailOfASavedDocument
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/preview_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-preview-home)
set_tests_properties(Program.ThumbnailOfASavedDocument PROPERTIES TIMEOUT 90)
