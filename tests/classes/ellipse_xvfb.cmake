# The ellipse tool in the program's document window on a private Xvfb,
# dragged by xdotool, against the headless program given the same steps.
kx_xvfb_test(ellipse_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ellipse_xvfb/ellipse_xvfb_test.cpp)
