# A fold line dragged by xdotool across a view in the program's document
# window on the kit's server, against the headless program given the same steps.
kx_display_test(unfold_xvfb TIMEOUT 120)
