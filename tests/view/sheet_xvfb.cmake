# A document window on a private Xvfb: its title, where the sheet shows, a
# zoom undone through the history, and the screen against the window store;
# and the program's document window driven by xdotool.
kx_xvfb_test(sheet_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sheet_xvfb/sheet_xvfb_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sheet_xvfb/sheet_program_test.cpp)
