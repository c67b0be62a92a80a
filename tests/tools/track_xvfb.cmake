# The line tool in the program's document window on a private Xvfb, dragged
# by xdotool, against the headless program given the same steps.
kx_xvfb_test(track_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_xvfb/track_xvfb_test.cpp)
