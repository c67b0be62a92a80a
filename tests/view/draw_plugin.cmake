# The plain-C drawing plug-in the view tests load.
kx_c_test_plugin(view_tests KxDrawPlugin draw_plugin/kx_draw_plugin.c view/vwdrawc.h drawing)
