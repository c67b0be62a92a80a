# A hatched ring clipped by a rectangle in a document window on a private
# Xvfb: the screen shows what the window's store holds.
kx_xvfb_test(clip_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/clip_xvfb/clip_xvfb_test.cpp)
