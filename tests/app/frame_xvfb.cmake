# The frame's own wiring in the running program on a private Xvfb: a second
# start handing its document over, the language switch.
kx_xvfb_test(frame_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_xvfb/frame_xvfb_test.cpp)
