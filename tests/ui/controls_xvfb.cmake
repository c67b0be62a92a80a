# The real program's dialog of check box, static text and buttons on a
# private Xvfb, against the headless store.
add_executable(KxControlsStore ${CMAKE_CURRENT_LIST_DIR}/controls_xvfb/controls_store.cpp)
target_link_libraries(KxControlsStore PRIVATE kcore platform)
set_target_properties(KxControlsStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(controls_xvfb TIMEOUT 90 DEPENDS KxControlsStore)
