# The reviewed text and spline pictures drawn into a window on a private Xvfb.
kx_display_test(scenes_xvfb TIMEOUT 60)
