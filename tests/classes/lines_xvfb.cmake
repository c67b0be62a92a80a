# Lines and points in a document window on a private Xvfb: the screen shows
# what the window's store holds.
kx_xvfb_test(lines_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lines_xvfb/lines_xvfb_test.cpp)
