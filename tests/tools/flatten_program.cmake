# The real program without a display: a script run from the text sources
# flattens a second view of a sheet onto its draft view.
add_test(NAME Program.FlattenAViewFromAScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/flatten_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-flatten-home)
set_tests_properties(Program.FlattenAViewFromAScript PROPERTIES TIMEOUT 60)
