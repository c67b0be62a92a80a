# The IGES reader's warnings on the kit's server: the program loads the
# plug-in and imports a text file.
kx_display_test(iges_xvfb TIMEOUT 120 DEPENDS IgesImport)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/iges_xvfb_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS KX_IGES_PLUGIN="${KX_PROGRAM_DIR}/IgesImport.so")
