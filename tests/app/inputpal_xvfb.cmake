# The input palette on a private Xvfb during a line drag xdotool holds,
# against the headless program's picture of it after the same steps.
kx_xvfb_test(inputpal_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/inputpal_xvfb/inputpal_xvfb_test.cpp)
