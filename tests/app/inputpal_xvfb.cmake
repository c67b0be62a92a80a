# The input palette on a private Xvfb during a line drag the hand holds,
# against the headless program's picture of it after the same steps.
kx_display_test(inputpal_xvfb TIMEOUT 120)
