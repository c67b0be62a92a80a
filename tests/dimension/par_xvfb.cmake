# A group of the solver highlighted in a document window on the kit's
# server: shown as the window store holds it, and gone again after a second
# drawing.
kx_display_test(par_xvfb TIMEOUT 120)
