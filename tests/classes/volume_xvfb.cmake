# A volume in a document window on a private Xvfb: the screen shows what the
# window's store holds.
kx_xvfb_test(volume_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/volume_xvfb/volume_xvfb_test.cpp)
