# A surface of revolution in a document window on the kit's server: the
# screen shows what the window's store holds.
# The loop built-ins' feedback in a window of its own, as drawn headless.
kx_display_test(nurbsurf_xvfb TIMEOUT 120)
