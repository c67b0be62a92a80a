# The colour picker on a private Xvfb: xdotool picks a basic colour in the
# dialog "aPickColor" opens and confirms it.
kx_xvfb_test(pickcolor_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pickcolor_xvfb/pickcolor_xvfb_test.cpp)
