# The fillet tool in the program's document window on a private Xvfb,
# driven by xdotool, against the headless program given the same steps.
kx_xvfb_test(fillet_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fillet_xvfb/fillet_xvfb_test.cpp)
