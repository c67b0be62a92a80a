# A filled ring in a document window on a private Xvfb: the screen shows
# what the window's store holds.
kx_xvfb_test(fill_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fill_xvfb/fill_xvfb_test.cpp)
