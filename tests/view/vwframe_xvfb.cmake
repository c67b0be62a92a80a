# View frames dragged by xdotool on the kit's server against the headless
# pixels of the same drags fed through the scripted mouse.
add_executable(KxFramesStore ${CMAKE_CURRENT_LIST_DIR}/vwframe_xvfb/frames_store.cpp)
target_link_libraries(KxFramesStore PRIVATE kcore platform)
set_target_properties(KxFramesStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(vwframe_xvfb TIMEOUT 120 DEPENDS KxFramesStore)
