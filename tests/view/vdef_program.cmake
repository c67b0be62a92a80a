# The real program without a display: a script run from the text sources
# finds a new document's view directions and applies them to views.
add_test(NAME Program.ViewDirectionsFromAScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/vdef_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-vdefs-home)
set_tests_properties(Program.ViewDirectionsFromAScript PROPERTIES TIMEOUT 60)
