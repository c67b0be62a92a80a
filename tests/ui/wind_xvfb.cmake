# Window records on a private Xvfb: the real program's dialog against the
# headless store, clicks into a document window beside a dialog, and the
# small-caption tool window driven by the hand.
add_executable(KxWindProbeStore ${CMAKE_CURRENT_LIST_DIR}/wind_xvfb/probe_store.cpp)
target_link_libraries(KxWindProbeStore PRIVATE kcore platform)
set_target_properties(KxWindProbeStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(wind_xvfb TIMEOUT 90 DEPENDS KxWindProbeStore)
