# Window records on a private Xvfb: the real program's dialog against the
# headless store, clicks into a document window beside a dialog, and the
# small-caption tool window driven by xdotool.
add_executable(KxWindProbeStore ${CMAKE_CURRENT_LIST_DIR}/wind_xvfb/probe_store.cpp)
target_link_libraries(KxWindProbeStore PRIVATE kcore platform)
set_target_properties(KxWindProbeStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_xvfb_test(wind_xvfb_tests TIMEOUT 90
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wind_xvfb/wind_xvfb_test.cpp
  DEPENDS KxWindProbeStore)
