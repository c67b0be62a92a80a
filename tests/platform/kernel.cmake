# Helper process and test library of the kernel tests, beside the test
# program (the program folder of a test is its own folder).
add_executable(KxPeer ${CMAKE_CURRENT_LIST_DIR}/kernel_helpers/kx_peer.cpp)
target_link_libraries(KxPeer PRIVATE platform)
set_target_properties(KxPeer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_library(KxOrdinalTest MODULE ${CMAKE_CURRENT_LIST_DIR}/kernel_helpers/kx_ordinal_lib.cpp)
target_link_libraries(KxOrdinalTest PRIVATE platform)
set_target_properties(KxOrdinalTest PROPERTIES PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_dependencies(platform_tests KxPeer KxOrdinalTest)
