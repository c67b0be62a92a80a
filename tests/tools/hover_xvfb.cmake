# The hover snap assistant in the program's document window on the kit's
# server, moved by xdotool, against the headless program given the same steps.
kx_display_test(hover_xvfb TIMEOUT 120)
