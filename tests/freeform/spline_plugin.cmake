# The plain-C spline plug-in, built against the exported header.
kx_c_test_plugin(freeform_tests KxSplinePlugin spline_plugin/kx_spline_plugin.c freeform/splinec.h spline)
