# The trackball control dragged by xdotool in the program's document window
# on a private Xvfb, against the headless program given the same steps.
kx_xvfb_test(tball_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tball_xvfb/tball_xvfb_test.cpp)
