# Menus of the real program on a private Xvfb: the bar, pull-downs opened by
# xdotool and a palette pop-up, each against its reference image.
kx_xvfb_test(menu_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/menu_xvfb/menu_xvfb_test.cpp)
