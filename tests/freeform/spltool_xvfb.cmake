# The spline tool in the program's document window on the kit's server,
# dragged by xdotool, against the headless program given the same steps.
kx_display_test(spltool_xvfb TIMEOUT 120)
