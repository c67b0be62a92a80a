# The centre-point arc tool in the program's document window on a private
# Xvfb, pressed, dragged and clicked by xdotool, against the headless
# program given the same steps.
kx_xvfb_test(arcsub_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/arcsub_xvfb/arcsub_xvfb_test.cpp)
