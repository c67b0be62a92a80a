# The rubber-band box on a private Xvfb, dragged through XTest.
kx_display_test(trkbox_xvfb TIMEOUT 90)
