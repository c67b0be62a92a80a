# The tests' own control class, for the dialog tests.
target_sources(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)

# A dialog of test controls on a private Xvfb against the headless store.
add_executable(KxDialogStore ${CMAKE_CURRENT_LIST_DIR}/dialog_xvfb/dialog_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp)
target_link_libraries(KxDialogStore PRIVATE kcore platform)
set_target_properties(KxDialogStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(dialog_xvfb TIMEOUT 90
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_xvfb/dialog_xvfb_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dialog_helpers/testctl.cpp
  DEPENDS KxDialogStore)
