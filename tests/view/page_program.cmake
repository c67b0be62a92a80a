# The real program without a display prints a sheet two pages across to
# the file printer from a script; the PDF is read by pdfinfo, qpdf and
# pdftoppm.
add_test(NAME Program.PrintedPagesOfASheet
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/page_program.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-pages-home)
set_tests_properties(Program.PrintedPagesOfASheet PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
