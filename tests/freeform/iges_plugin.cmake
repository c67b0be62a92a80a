# The plain-C IGES conversions plug-in, built against the exported header.
kx_c_test_plugin(freeform_tests KxIgesPlugin iges_plugin/kx_iges_plugin.c freeform/igesconv.h iges)
