# Helper processes of the start-up tests, beside the test program. The peer
# announces itself and sleeps: its name is what the walks look for.
foreach(peer KestruneStartPeer KxStartEditionPeer KestruneCustomPeer)
  add_executable(${peer} ${CMAKE_CURRENT_LIST_DIR}/start_helpers/start_peer.cpp)
  target_link_libraries(${peer} PRIVATE platform)
  set_target_properties(${peer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(app_tests ${peer})
endforeach()

# Asks, as a second process would, whether an instance started earlier.
add_executable(KxStartProbe ${CMAKE_CURRENT_LIST_DIR}/start_helpers/start_probe.cpp)
target_link_libraries(KxStartProbe PRIVATE kcore platform)
set_target_properties(KxStartProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(app_tests KxStartProbe)

# The real program on a private Xvfb, closed through the window manager's
# close request.
kx_display_test(start_xvfb TIMEOUT 60)

# Writes the image a start of the real program reads.
add_executable(KxMakeImage ${CMAKE_CURRENT_LIST_DIR}/start_helpers/make_image.cpp)
target_link_libraries(KxMakeImage PRIVATE kcore platform kx_test_paths)
set_target_properties(KxMakeImage PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# An earlier instance for the hand-off between two processes; its name holds
# "kestrune" as the process walk requires.
add_executable(KestruneHandOffReceiver ${CMAKE_CURRENT_LIST_DIR}/start_helpers/handoff_receiver.cpp)
target_link_libraries(KestruneHandOffReceiver PRIVATE kcore platform kx_test_paths)
set_target_properties(KestruneHandOffReceiver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(app_tests KestruneHandOffReceiver KxMakeImage Kestrune)

# The console of the real program on a private Xvfb, driven by xdotool and xclip.
kx_display_test(console_xvfb TIMEOUT 60)
