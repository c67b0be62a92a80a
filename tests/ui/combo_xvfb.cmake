# A dialog with a combo box and a scroll box on a private Xvfb: the program
# driven against the headless store.
add_executable(KxComboStore ${CMAKE_CURRENT_LIST_DIR}/combo_xvfb/combo_store.cpp)
target_link_libraries(KxComboStore PRIVATE kcore platform)
set_target_properties(KxComboStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(combo_xvfb TIMEOUT 90 DEPENDS KxComboStore)
