# The IGES reader's warnings on the kit's server: the program loads the
# plug-in and imports a text file.
kx_display_test(iges_xvfb TIMEOUT 120 DEPENDS IgesImport)
target_compile_definitions(iges_xvfb_tests PRIVATE KX_IGES_PLUGIN="${KX_PROGRAM_DIR}/IgesImport.so")
