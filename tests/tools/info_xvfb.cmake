# The selection's menu state in the program's document window on the kit's
# server, clicked by xdotool, against the headless program given the same steps.
kx_display_test(info_xvfb TIMEOUT 120)
