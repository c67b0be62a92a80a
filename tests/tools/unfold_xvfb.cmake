# A fold line dragged by xdotool across a view in the program's document
# window on a private Xvfb, against the headless program given the same steps.
kx_xvfb_test(unfold_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/unfold_xvfb/unfold_xvfb_test.cpp)
