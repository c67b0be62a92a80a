# The grid in a document window on a private Xvfb: the screen shows what the
# window's store holds.
kx_xvfb_test(grid_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_xvfb/grid_xvfb_test.cpp)
