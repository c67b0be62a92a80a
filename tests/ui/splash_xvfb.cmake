# The splash and a script-made cursor on a private Xvfb: the real program's
# splash against the headless store, a click removing it, and the cursor the
# X server shows.
add_executable(KxSplashStore ${CMAKE_CURRENT_LIST_DIR}/splash_xvfb/splash_store.cpp)
target_link_libraries(KxSplashStore PRIVATE kcore platform)
set_target_properties(KxSplashStore PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

kx_display_test(splash_xvfb TIMEOUT 90 DEPENDS KxSplashStore LIBS ${X11_Xfixes_LIB})
