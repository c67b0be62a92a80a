# The selection's menu state in the program's document window on a private
# Xvfb, clicked by xdotool, against the headless program given the same steps.
kx_xvfb_test(info_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/info_xvfb/info_xvfb_test.cpp)
