# The wall tool in the program's document window on a private Xvfb, dragged
# by xdotool, against the headless program given the same steps.
kx_xvfb_test(wall_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wall_xvfb/wall_xvfb_test.cpp)
