# View frames dragged by xdotool on a private Xvfb against the headless
# pixels of the same drags fed through the scripted mouse.
add_executable(KxFramesStore ${CMAKE_CURRENT_LIST_DIR}/vwframe_xvfb/frames_store.cpp)
target_link_libraries(KxFramesStore PRIVATE kcore platform)
set_target_properties(KxFramesStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_xvfb_test(vwframe_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vwframe_xvfb/frames_xvfb_test.cpp
  DEPENDS KxFramesStore)
