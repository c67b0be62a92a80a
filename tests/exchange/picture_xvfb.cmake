# Pictures in a document window on the kit's server: the screen shows what the
# window's store holds; and the real program importing pictures by script and
# opening the saved document from the command line shows them as headless.
kx_display_test(picture_xvfb TIMEOUT 120)
