# The plug-in readers on the kit's server: the program loads the IGES
# plug-in and imports a text file, a wireframe and an annotated drawing, the
# Claris CAD plug-in a drawing (python3 writes it: cad_fixtures.py).
kx_display_test(iges_xvfb TIMEOUT 120 DEPENDS IgesImport CadImport)
