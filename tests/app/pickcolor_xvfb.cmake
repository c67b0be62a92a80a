# The colour picker on a private Xvfb: the hand picks a basic colour in the
# dialog "aPickColor" opens and confirms it.
kx_display_test(pickcolor_xvfb TIMEOUT 120)
