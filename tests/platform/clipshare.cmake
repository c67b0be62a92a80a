# The second headless process of the shared-clipboard test, beside the test
# program.
add_executable(ClipSharePeer ${CMAKE_CURRENT_LIST_DIR}/clipshare_helpers/clipshare_peer.cpp)
target_include_directories(ClipSharePeer PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(ClipSharePeer PRIVATE platform)
set_target_properties(ClipSharePeer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(platform_tests ClipSharePeer)
