# Printing on a private Xvfb: the program's print dialog and its "Printing"
# dialog on screen, Return in the dialog printing the pages.
kx_xvfb_test(print_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_xvfb/print_xvfb_test.cpp)
