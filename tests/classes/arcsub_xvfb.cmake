# The centre-point arc tool in the program's document window on the kit's
# server, pressed, dragged and clicked by xdotool, against the headless
# program given the same steps.
kx_display_test(arcsub_xvfb TIMEOUT 120)
