# A dialog on a private Xvfb worked by the hand: Tab through it, open the
# combo box by click and choose in its list window, Enter; the screen against
# the stores.
kx_display_test(x11_dialogs TIMEOUT 90)
