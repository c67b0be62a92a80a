# Helper process of the cross-process window tests, beside the test program.
add_executable(HandoffReceiver ${CMAKE_CURRENT_LIST_DIR}/handoff_helpers/handoff_receiver.cpp)
target_link_libraries(HandoffReceiver PRIVATE platform)
set_target_properties(HandoffReceiver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(platform_tests HandoffReceiver)
