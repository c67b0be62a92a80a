# The drawing layer on a private Xvfb: one program, one server for its cases.
kx_display_test(gx_xvfb TIMEOUT 60)
