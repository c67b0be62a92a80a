# The command path in the real program on a private Xvfb: key texts against
# the headless reference, a command key by xdotool and the close box.
kx_display_test(cmdpath_xvfb TIMEOUT 120)
