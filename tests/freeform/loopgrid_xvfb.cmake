# The four-sided grid in a window of its own, as drawn headless.
kx_display_test(loopgrid_xvfb TIMEOUT 120)
