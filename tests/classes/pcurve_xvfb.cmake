# Poly-curves on the kit's server: one with a hole in a document window, the
# screen showing what the window's store holds; the reviewed picture's in a
# window of their own, the screen showing what the headless store holds.
kx_display_test(pcurve_xvfb TIMEOUT 120)
