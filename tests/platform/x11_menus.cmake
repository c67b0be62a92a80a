# Menus, frames and the screen on a real X server: one test program with its
# own Xvfb, and a probe it starts on Xvfbs of other sizes (the layer connects
# to one display per process).
add_executable(KxScreenProbe ${CMAKE_CURRENT_LIST_DIR}/x11_menus/screen_probe.cpp)
set_target_properties(KxScreenProbe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(KxScreenProbe PRIVATE platform ${X11_LIBRARIES})
target_include_directories(KxScreenProbe PRIVATE ${X11_INCLUDE_DIR})

kx_display_test(x11_menus TIMEOUT 90 DEPENDS KxScreenProbe)
