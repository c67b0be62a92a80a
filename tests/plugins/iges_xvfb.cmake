# The plug-in readers on the kit's server: the program loads the IGES
# plug-in and imports a text file, a wireframe and an annotated drawing, the
# Claris CAD plug-in a drawing (python3 writes it: cad_fixtures.py).
kx_display_test(iges_xvfb TIMEOUT 120 DEPENDS IgesImport CadImport)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/iges_xvfb_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS KX_IGES_PLUGIN="${KX_PROGRAM_DIR}/IgesImport.so")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/cad_xvfb_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS KX_CAD_PLUGIN="${KX_PROGRAM_DIR}/CadImport.so")
