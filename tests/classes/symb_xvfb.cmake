# Placed symbols in a document window on a private Xvfb: the screen shows
# what the window's store holds.
kx_xvfb_test(symb_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/symb_xvfb/symb_xvfb_test.cpp)
