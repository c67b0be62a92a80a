# The running program idle on a private Xvfb: with documents open and no
# input it takes no processor time.
kx_xvfb_test(idle_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/idle_xvfb/idle_xvfb_test.cpp)
