# The plain-C style plug-in.
kx_c_test_plugin(model_tests KxStylePlugin style_plugin/kx_style_plugin.c model/stylec.h style)
