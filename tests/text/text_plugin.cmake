# The plain-C plug-in that makes a text through the attribute lists.
kx_c_test_plugin(text_tests KxTextPlugin text_plugin/kx_text_plugin.c text/txapic.h text)
