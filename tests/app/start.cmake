# Helper processes of the start-up tests, beside the test program. The peer
# only sleeps: its name is what the process walks look for.
foreach(peer KestruneStartPeer KxStartEditionPeer)
  add_executable(${peer} ${CMAKE_CURRENT_LIST_DIR}/start_helpers/start_peer.cpp)
  set_target_properties(${peer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(app_tests ${peer})
endforeach()

# Asks, as a second process would, whether an instance started earlier.
add_executable(KxStartProbe ${CMAKE_CURRENT_LIST_DIR}/start_helpers/start_probe.cpp)
target_link_libraries(KxStartProbe PRIVATE kcore platform)
set_target_properties(KxStartProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(app_tests KxStartProbe)
