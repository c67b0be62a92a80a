# A sheet window on the kit's server and its page exported as it shows,
# rendered by pdftoppm at the window's scale: the same lines within a pixel.
kx_display_test(pdfexport_xvfb TIMEOUT 120)
