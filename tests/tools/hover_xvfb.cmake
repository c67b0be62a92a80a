# The hover snap assistant in the program's document window on a private
# Xvfb, moved by xdotool, against the headless program given the same steps.
kx_xvfb_test(hover_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hover_xvfb/hover_xvfb_test.cpp)
