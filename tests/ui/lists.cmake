# A dialog with a list box and two edit fields on a private Xvfb: in this
# process, and in the program against the headless store.
add_executable(KxListsStore ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_store.cpp)
target_link_libraries(KxListsStore PRIVATE kcore platform)
set_target_properties(KxListsStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(lists_xvfb TIMEOUT 90
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_xvfb_test.cpp ${CMAKE_CURRENT_LIST_DIR}/lists_xvfb/lists_program_test.cpp
  DEPENDS KxListsStore)
