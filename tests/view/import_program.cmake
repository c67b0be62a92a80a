# The real program without a display: a script run from the text sources
# imports the views of a written document onto a new document's sheet.
add_test(NAME Program.ImportViewsFromAScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/import_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-import-home)
set_tests_properties(Program.ImportViewsFromAScript PROPERTIES TIMEOUT 60)
