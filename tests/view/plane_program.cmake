# The real program without a display: a script run from the text sources
# names a new document's work planes and converts a point from one of them.
add_test(NAME Program.NewDocumentWorkPlanesFromAScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/plane_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-planes-home)
set_tests_properties(Program.NewDocumentWorkPlanesFromAScript PROPERTIES TIMEOUT 60)
