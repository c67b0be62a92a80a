# The page grid of a sheet in a document window on a private Xvfb: shown as
# the window store holds it, left as it was by a printed page, and moved by
# an xdotool drag through "aCreatPlot".
kx_xvfb_test(page_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_xvfb/page_xvfb_test.cpp)
