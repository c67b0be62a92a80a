# The boundary trace in the program's document window on a private Xvfb:
# four lines dragged by xdotool, a click inside traces them, against the
# headless program given the same steps.
kx_xvfb_test(trace_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_xvfb/trace_xvfb_test.cpp)
