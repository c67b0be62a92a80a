# The trackball control dragged by xdotool in the program's document window
# on the kit's server, against the headless program given the same steps.
kx_display_test(tball_xvfb TIMEOUT 120)
