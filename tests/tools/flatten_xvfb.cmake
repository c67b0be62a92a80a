# A view of a box of lines and a hatch flattened in the program's document
# window on a private Xvfb, against the headless program given the same steps.
kx_xvfb_test(flatten_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/flatten_xvfb/flatten_xvfb_test.cpp)
