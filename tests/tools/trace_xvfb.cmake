# The boundary trace in the program's document window on the kit's server:
# four lines dragged by xdotool, a click inside traces them, against the
# headless program given the same steps.
kx_display_test(trace_xvfb TIMEOUT 120)
