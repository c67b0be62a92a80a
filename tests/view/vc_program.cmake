# The real program without a display: a script run from the text sources
# reads and sets a new document's shaded-display settings and saves it; a
# reader of our own checks what the file holds.
add_test(NAME Program.ShadedDisplaySettingsFromAScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/vc_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-vc-home)
set_tests_properties(Program.ShadedDisplaySettingsFromAScript PROPERTIES TIMEOUT 60)
