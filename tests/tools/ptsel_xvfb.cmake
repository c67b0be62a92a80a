# Point selection and the point drag in the program's document window on a
# private Xvfb, boxed and dragged by xdotool, against the headless program
# given the same steps.
kx_xvfb_test(ptsel_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptsel_xvfb/ptsel_xvfb_test.cpp)
