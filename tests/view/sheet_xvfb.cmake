# A document window on a private Xvfb: its title, where the sheet shows, a
# zoom undone through the history, and the screen against the window store.
kx_xvfb_test(sheet_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_xvfb/sheet_xvfb_test.cpp)
