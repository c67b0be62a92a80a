# The command path in the real program on a private Xvfb: key texts against
# the headless reference, a command key by xdotool and the close box.
kx_xvfb_test(cmdpath_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmdpath_xvfb/cmdpath_xvfb_test.cpp)
