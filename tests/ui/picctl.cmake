# The picture, slider and thermometer controls in the program on a private
# Xvfb against the headless store.
add_executable(KxPicStore ${CMAKE_CURRENT_LIST_DIR}/picctl_xvfb/pic_store.cpp)
target_link_libraries(KxPicStore PRIVATE kcore platform)
set_target_properties(KxPicStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(picctl_xvfb TIMEOUT 90 DEPENDS KxPicStore)
