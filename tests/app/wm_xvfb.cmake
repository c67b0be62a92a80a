# The program under a real window manager (openbox) on a private Xvfb:
# the frame in the work area, the console in front, palettes reopened in
# place, the exit.
kx_display_test(wm_xvfb TIMEOUT 180)
