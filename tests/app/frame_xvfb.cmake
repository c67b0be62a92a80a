# The frame's own wiring in the running program on a private Xvfb: a second
# start handing its document over, the language switch.
kx_display_test(frame_xvfb TIMEOUT 120)
